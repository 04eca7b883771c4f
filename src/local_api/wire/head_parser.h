#pragma once

#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <optional>
#include <string>

#include "local_api/wire/answer.h"
#include "local_api/wire/request_head.h"
#include "local_api/wire/server_limits.h"

namespace quorvant::local_api {

// Parses a request head as its bytes arrive. The request line counts even
// when the Content-Length cannot be read, so that the request can be routed
// before anything else is decided. However the bytes are cut, the outcome
// is the one of the same bytes arriving whole.
class HeadParser {
 public:
  explicit HeadParser(const LocalServerLimits& limits);

  enum class Outcome {
    need_more,          // the head is not whole yet
    complete,           // head() is the request's head
    unreadable_length,  // a Content-Length is not one non-negative integer
    refused,            // refusal() is the answer; the handler never sees it
  };

  // Parses what it can of `received` and erases the bytes it has used: after
  // `complete`, what remains is the start of the body.
  Outcome parse(std::string& received);

  // The head after `complete`, or after `unreadable_length` (its length then 0).
  RequestHead head() const;

  // The refusal after `refused`: 400, 431 or 505 with a short page.
  const Answer& refusal() const { return refusal_; }

 private:
  using Parser = boost::beast::http::request_parser<boost::beast::http::empty_body>;

  void start_parser();
  boost::beast::error_code put_plainly(std::string& received);
  boost::beast::error_code put(std::string& received);
  void start_over(std::string& received);
  bool has_bare_line_feed(const std::string& received);
  Outcome outcome_of(const boost::beast::error_code& error, const std::string& received);
  bool has_too_many_fields() const;
  bool lengths_are_integers() const;

  std::size_t max_head_bytes_;
  std::size_t max_fields_;
  std::optional<Parser> parser_;
  // The bytes of the head the parser has used, so that it can start over
  // with all of them.
  std::string used_;
  std::size_t scanned_ = 0;  // of used_ and what followed, for bare line feeds
  bool bare_line_feed_ = false;
  bool length_unreadable_ = false;
  Answer refusal_;
};

}  // namespace quorvant::local_api
