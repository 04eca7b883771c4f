#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/json_writer.h"
#include "local_api/wire/answer.h"

namespace quorvant::local_api {

// Writes a body as pieces: text of its own, between texts shared as they are
// (a snapshot's, which many answers send uncopied).
class BodyPiecesWriter {
 public:
  BodyPiecesWriter() { text_.reserve(kTextRoom); }

  // Where the next text goes.
  std::string& text() { return text_; }

  // Sends `shared` next, uncopied.
  void share(std::shared_ptr<const std::string> shared) {
    flush();
    pieces_.push_back(std::move(shared));
  }

  // The pieces written, in order.
  BodyPieces finish() {
    flush();
    return std::move(pieces_);
  }

 private:
  void flush() {
    if (text_.empty()) return;
    pieces_.push_back(std::make_shared<const std::string>(std::move(text_)));
    text_ = std::string();
    text_.reserve(kTextRoom);
  }

  // Room for the members written between two shared texts, which are short.
  static constexpr std::size_t kTextRoom = 512;

  std::string text_;
  BodyPieces pieces_;
};

// Writes the members of one JSON object in order, as the daemon's JSON writer
// separates them.
class ObjectWriter {
 public:
  explicit ObjectWriter(BodyPiecesWriter& out) : out_(out) { out_.text() += '{'; }
  void close() { out_.text() += '}'; }

  // Starts the member `key`; the caller appends its value to the result.
  std::string& member(std::string_view key) {
    std::string& text = out_.text();
    if (!first_) text += ", ";
    first_ = false;
    core::append_json_string(text, key);
    text += ": ";
    return out_.text();
  }

  // The member `key` with the shared text `value`.
  void shared_member(std::string_view key, std::shared_ptr<const std::string> value) {
    member(key);
    out_.share(std::move(value));
  }

  BodyPiecesWriter& out() { return out_; }

 private:
  BodyPiecesWriter& out_;
  bool first_ = true;
};

}  // namespace quorvant::local_api
