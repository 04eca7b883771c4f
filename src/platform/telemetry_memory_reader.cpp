/*
 * Takes consistent copies of telemetry that another program keeps rewriting. A freeze copies the
 * newest data buffer and accepts it once its tick count reads the same afterwards, then brings the
 * session info up to date, checks how large a status document could become, and only then
 * publishes the frame. The variable table, its measurements and the session info are cached and
 * replaced when the header fields they depend on change. Long session info is parsed on a detached
 * thread, and a later freeze adopts the result if it was not ready in time.
 */
#include "platform/telemetry_memory_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/json_text_bound.h"
#include "platform/telemetry_memory_bounds.h"
#include "platform/telemetry_memory_error.h"
#include "platform/telemetry_memory_layout.h"
#include "platform/windows_1252.h"

namespace quorvant::platform {

namespace layout = telemetry_layout;

namespace {

// A writer rewrites a buffer in microseconds, so a copy that keeps being
// overtaken this often means the memory is not being written as it should.
constexpr int kCopyAttempts = 16;

struct NewestBuffer {
  int index = 0;
  std::int32_t tick_count = 0;
};

// Needs at least one buffer, which read_telemetry_header ensures. Ticks 120, 123, 121, 122 give
// index 1; on a tie the lower index stays. The `i == 0` case lets a negative first tick replace
// the initial 0.
NewestBuffer find_newest(const TelemetryHeader& header) {
  NewestBuffer newest;
  for (int i = 0; i < header.buffer_count; ++i) {
    const std::int32_t tick = header.tick_counts[i];
    if (i == 0 || tick > newest.tick_count) newest = {i, tick};
  }
  return newest;
}

namespace bounds = telemetry_bounds;

// The area the header gives the session info: the text and its NUL padding.
// Far above what the simulator reserves; more is taken for a broken header.
constexpr std::int64_t kMaxSessionInfoArea = std::int64_t{16} << 20;

// The area is copied in pieces up to the text's first NUL, so a large area
// costs no more than its text.
constexpr std::size_t kSessionInfoPiece = std::size_t{64} << 10;

// Why the session info cannot be read where the header places it; empty
// when it can.
std::string session_info_problem(const SessionInfoPlace& place, std::size_t size) {
  if (place.length > kMaxSessionInfoArea) {
    return fmt::format("session info area of {} bytes exceeds the limit of {}", place.length,
                       kMaxSessionInfoArea);
  }
  // The signs are tested first because the casts would turn a negative offset or length into a
  // huge value.
  if (place.offset < 0 || place.length < 0 ||
      static_cast<std::uint64_t>(place.offset) + static_cast<std::uint64_t>(place.length) > size) {
    return fmt::format(
        "session info (offset {}, length {}) lies outside the {}-byte telemetry memory",
        place.offset, place.length, size);
  }
  return {};
}

}  // namespace

TelemetryMemoryReader::TelemetryMemoryReader(std::span<const std::byte> memory)
    : TelemetryMemoryReader(std::make_unique<const MappedTelemetryMemory>(memory)) {}

TelemetryMemoryReader::TelemetryMemoryReader(std::unique_ptr<const TelemetryMemorySource> source)
    : source_(std::move(source)) {}

// The quiet counterpart of required_header_bytes: a short or failing source gives nullopt, so that
// asking for the connection does not throw.
std::optional<TelemetryHeaderBytes> TelemetryMemoryReader::header_bytes() const {
  TelemetryHeaderBytes header;
  if (source_->size() < layout::kHeaderSize || !source_->copy(0, header.bytes)) return std::nullopt;
  return header;
}

TelemetryHeaderBytes TelemetryMemoryReader::required_header_bytes() const {
  if (source_->size() < layout::kHeaderSize) {
    throw TelemetryMemoryError(
        fmt::format("telemetry memory of {} bytes is too short for its header", source_->size()));
  }
  TelemetryHeaderBytes header;
  copy(0, header.bytes);
  return header;
}

void TelemetryMemoryReader::copy(std::size_t offset, std::span<std::byte> to) const {
  if (!source_->copy(offset, to)) {
    throw TelemetryMemoryError(fmt::format(
        "telemetry memory is shorter than the {} bytes it had when opened", source_->size()));
  }
}

bool TelemetryMemoryReader::connected() const {
  const auto header = header_bytes();
  return header && telemetry_connected(*header);
}

// Keeps the header copy, whatever it says, for the next freeze to start from. A header that fails
// its checks counts as no tick here; a freeze that follows reads the same copy and throws with the
// reason.
std::optional<std::int32_t> TelemetryMemoryReader::connected_tick() {
  const auto header = header_bytes();
  looked_at_ = header;
  if (!header || !telemetry_connected(*header)) return std::nullopt;
  try {
    return find_newest(read_telemetry_header(*header, source_->size())).tick_count;
  } catch (const TelemetryMemoryError&) {
    return std::nullopt;
  }
}

void TelemetryMemoryReader::freeze() {
  Copied copied = copy_newest_buffer();
  take_session_info(copied.session_info);
  check_document_bound();
  // The frame and its tick are replaced last, so a throw in any step above leaves the previous
  // pair in place.
  frame_ = std::move(copied.frame);
  frame_tick_ = copied.tick_count;
}

TelemetryCapture TelemetryMemoryReader::capture() const {
  return {frame_, frame_tick_, layout_, session_info_bytes_};
}

TelemetryMemoryReader::Copied TelemetryMemoryReader::copy_newest_buffer() {
  for (int attempt = 0; attempt < kCopyAttempts; ++attempt) {
    // The copy the connection test has just taken serves the first attempt:
    // the buffer's tick count is checked after the copy either way.
    const TelemetryHeaderBytes header_bytes =
        attempt == 0 && looked_at_ ? *looked_at_ : required_header_bytes();
    // The kept copy serves one attempt only; a retry needs a fresh header, or it would chase the
    // same outdated tick count again.
    looked_at_.reset();
    const TelemetryHeader header = read_telemetry_header(header_bytes, source_->size());
    take_variable_table(header);
    // The buffer length matters as well as the table: it decides which variables are readable and
    // so count towards the bound.
    if (measured_table_ != table_.get() || measured_buffer_length_ != header.buffer_length) {
      measure_variables(header.buffer_length);
    }
    // The verdict is cached with the measurements, so each freeze over an unchanged table fails
    // here without measuring again.
    if (!table_problem_.empty()) throw TelemetryMemoryError(table_problem_);
    const NewestBuffer newest = find_newest(header);
    auto bytes = std::make_unique_for_overwrite<std::byte[]>(header.buffer_length);
    copy(header.buffer_offsets[newest.index], {bytes.get(), header.buffer_length});
    alignas(4) std::array<std::byte, 4> tick_after{};
    copy(tick_count_offset(newest.index), tick_after);
    // If buffer 1 was chosen at tick 500 and now says 503, it was rewritten meanwhile and the
    // bytes may mix two updates. They are dropped, and the next attempt looks for the newest
    // buffer again.
    if (std::bit_cast<std::int32_t>(tick_after) == newest.tick_count) {
      return {
          std::make_shared<const TelemetryFrame>(table_, std::move(bytes), header.buffer_length),
          newest.tick_count, read_session_info_place(header_bytes)};
    }
  }
  throw TelemetryMemoryError(
      fmt::format("telemetry buffer changed during each of {} copies; the data cannot be frozen",
                  kCopyAttempts));
}

void TelemetryMemoryReader::take_variable_table(const TelemetryHeader& header) {
  const TableKey key{header.variable_count, header.variable_headers_offset};
  // The parsed table is reused while the variable count and the table's offset stay the same. A
  // change in the other header fields needs only a new layout, made as a new object because
  // earlier captures may still share the old one.
  if (table_ && key == table_key_) {
    if (layout_->buffer_length != static_cast<std::int32_t>(header.buffer_length) ||
        layout_->version != header.version || layout_->tick_rate != header.tick_rate) {
      take_layout(header, layout_->variable_headers);
    }
    return;
  }
  std::vector<std::byte> headers(static_cast<std::size_t>(header.variable_count) *
                                 layout::kVariableHeaderSize);
  copy(header.variable_headers_offset, headers);
  table_ = std::make_shared<const TelemetryVariableTable>(
      TelemetryVariableTable::parse(headers, header.variable_count));
  table_key_ = key;
  take_layout(header, std::move(headers));
}

void TelemetryMemoryReader::take_layout(const TelemetryHeader& header,
                                        std::vector<std::byte> headers) {
  layout_ = std::make_shared<const TelemetryLayoutBytes>(TelemetryLayoutBytes{
      header.version, header.tick_rate, static_cast<std::int32_t>(header.buffer_length),
      header.variable_count, std::move(headers)});
}

std::string TelemetryMemoryReader::copy_session_info_text(const SessionInfoPlace& place) const {
  std::string text;
  const auto length = static_cast<std::size_t>(place.length);
  // The loop may run one piece past the limit so that the caller can tell too long from just
  // fitting: 16 pieces make exactly 1048576 bytes, still within the limit, and a 17th without a
  // NUL takes the text over it.
  for (std::size_t at = 0; at < length && text.size() <= bounds::kMaxSessionInfoLength;) {
    const std::size_t piece = std::min(kSessionInfoPiece, length - at);
    const std::size_t start = text.size();
    text.resize(start + piece);
    copy(static_cast<std::size_t>(place.offset) + at,
         std::as_writable_bytes(std::span(text).subspan(start)));
    // The search starts at the new piece, as earlier pieces held no NUL.
    if (const std::size_t nul = text.find('\0', start); nul != std::string::npos) {
      text.resize(nul);  // the simulator pads the text with NULs
      break;
    }
    at += piece;
  }
  return text;
}

void TelemetryMemoryReader::measure_variables(std::size_t buffer_length) {
  variables_text_bound_ = 0;
  table_problem_.clear();
  for (const TelemetryVariable& variable : table_->variables()) {
    const std::size_t end = variable.end();
    if (end == 0 || end > buffer_length) continue;  // not readable: no member
    const std::size_t bound = variable_member_text_bound(variable);
    // Only the first offending variable is named, but the loop goes on so that the sum covers each
    // readable one.
    if (bound > bounds::kMaxVariableMemberBytes && table_problem_.empty()) {
      table_problem_ = fmt::format(
          "telemetry variable {} of {} values could write {} bytes (at most {} allowed)",
          variable.name, variable.count, bound, bounds::kMaxVariableMemberBytes);
    }
    variables_text_bound_ += bound;
  }
  measured_table_ = table_.get();
  measured_buffer_length_ = buffer_length;
}

void TelemetryMemoryReader::check_document_bound() const {
  const std::size_t sections = session_info_ ? session_info_->prepared_text_bound() : 0;
  // The fixed 262144 bytes leave 8126464 of the 8388608 allowed for variables and sections
  // together; one byte more fails the freeze.
  const std::size_t document = variables_text_bound_ + sections + bounds::kStatusDocumentRest;
  if (document > bounds::kMaxStatusDocumentBytes) {
    throw TelemetryMemoryError(fmt::format(
        "telemetry memory could make a status document of {} bytes (at most {} allowed)", document,
        bounds::kMaxStatusDocumentBytes));
  }
}

void TelemetryMemoryReader::take_session_info(SessionInfoPlace place) {
  // A finished parse is adopted first, without waiting, so that the test below compares the header
  // with the revision now in force and can start on a newer one in this same freeze.
  adopt_parsed_session_info(std::chrono::milliseconds(0));
  if (session_info_ && session_info_place_ == place) return;
  if (parsing_) return;  // the newest revision is taken up once that parse is done
  for (int attempt = 0; attempt < kCopyAttempts; ++attempt) {
    if (std::string problem = session_info_problem(place, source_->size()); !problem.empty()) {
      // Bad session info does not fail the freeze: the reason is kept in the document, and
      // recording the place avoids trying again until the header changes.
      session_info_ = SessionInfoDocument::unreadable(std::move(problem));
      session_info_bytes_.reset();
      session_info_place_ = place;
      return;
    }
    std::string raw = copy_session_info_text(place);
    const SessionInfoPlace after = read_session_info_place(required_header_bytes());
    // An unchanged counter, offset and length mean the text belongs to the revision it was read
    // under; otherwise the next attempt follows the new place.
    if (after == place) {
      session_info_place_ = place;
      if (raw.size() > bounds::kMaxSessionInfoLength) {
        session_info_ = SessionInfoDocument::unreadable(
            fmt::format("session info text of more than {} bytes exceeds the limit",
                        bounds::kMaxSessionInfoLength));
        session_info_bytes_.reset();
        return;
      }
      std::string text = windows_1252_to_utf8(raw);
      // The UTF-8 text goes to the parser, while the raw bytes are kept with their update number
      // for captures.
      parse_session_info(std::move(text), std::make_shared<const SessionInfoBytes>(
                                              SessionInfoBytes{place.update, std::move(raw)}));
      return;
    }
    place = after;
  }
  // Still changing: keep the last good version and try again at the next freeze.
  session_info_place_.reset();
  if (!session_info_) {
    session_info_ = SessionInfoDocument::unreadable("session info kept changing while it was read");
  }
}

namespace {

std::unique_ptr<SessionInfoDocument> prepared_document(std::string text) {
  auto document = std::make_unique<SessionInfoDocument>(std::move(text));
  document->prepare();
  return document;
}

}  // namespace

void TelemetryMemoryReader::parse_session_info(std::string text,
                                               std::shared_ptr<const SessionInfoBytes> bytes) {
  if (text.size() > kInlineSessionInfoBytes) {
    // The text is shared rather than moved into the thread's function, so it survives for the
    // fallback below when the thread cannot be started.
    auto shared_text = std::make_shared<std::string>(std::move(text));
    std::promise<std::unique_ptr<SessionInfoDocument>> promise;
    ParsingSessionInfo parsing{promise.get_future(), bytes};
    try {
      // The thread owns its share of the text and the document until it
      // hands it over; nobody joins it, so a reader that goes meanwhile
      // does not wait.
      std::thread([promise = std::move(promise), shared_text]() mutable {
        try {
          promise.set_value(prepared_document(std::move(*shared_text)));
        } catch (...) {
          promise.set_exception(std::current_exception());
        }
      }).detach();
    } catch (const std::system_error&) {
      // No thread to be had: the text is parsed here after all.
      session_info_ = prepared_document(std::move(*shared_text));
      session_info_bytes_ = std::move(bytes);
      return;
    }
    parsing_ = std::move(parsing);
    // An earlier document stays in use with its own bytes during the parse; only a reader that has
    // none gets this placeholder.
    if (!session_info_) {
      session_info_ = SessionInfoDocument::unreadable("session info is still being read");
    }
    // A parse that ends within this wait still belongs to the current freeze; a slower one is
    // picked up by a later call.
    adopt_parsed_session_info(kLongSessionInfoWait);
    return;
  }
  session_info_ = prepared_document(std::move(text));
  session_info_bytes_ = std::move(bytes);
}

void TelemetryMemoryReader::adopt_parsed_session_info(std::chrono::milliseconds wait) {
  if (!parsing_ || parsing_->document.wait_for(wait) != std::future_status::ready) return;
  try {
    // The future gives its result only once, hence the reset below. A parse that threw rethrows
    // here and becomes an unreadable document carrying its message, while the raw bytes are still
    // kept for captures.
    session_info_ = parsing_->document.get();
  } catch (const std::exception& failure) {
    session_info_ = SessionInfoDocument::unreadable(failure.what());
  }
  session_info_bytes_ = std::move(parsing_->bytes);
  parsing_.reset();
}

std::shared_ptr<const Json> TelemetryMemoryReader::session_section(std::string_view name) {
  // The document stays null until a freeze has got as far as the session info; from then on there
  // is at least an unreadable one.
  if (!session_info_) throw std::runtime_error("no telemetry has been frozen yet");
  return session_info_->section(name);
}

}  // namespace quorvant::platform
