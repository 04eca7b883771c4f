#pragma once

#include <chrono>
#include <cstddef>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/json.h"
#include "platform/session_info_document.h"
#include "platform/telemetry_capture.h"
#include "platform/telemetry_frame.h"
#include "platform/telemetry_memory_header.h"
#include "platform/telemetry_memory_source.h"

namespace quorvant::platform {

// Reads the simulator's telemetry memory, a block of bytes that the simulator
// keeps writing. Nothing is read before it is checked against the block's
// size, and everything is read as a copy taken from the source.
class TelemetryMemoryReader {
 public:
  // Reads a block mapped into this process (see MappedTelemetryMemory).
  explicit TelemetryMemoryReader(std::span<const std::byte> memory);
  explicit TelemetryMemoryReader(std::unique_ptr<const TelemetryMemorySource> source);

  // True when the block holds a header whose status says connected.
  bool connected() const;

  // The tick count of the newest data buffer, from one copy of the header;
  // nullopt when the header does not say connected or cannot be read. The
  // next freeze starts from that copy.
  std::optional<std::int32_t> connected_tick();

  // Copies the newest data buffer (the highest tick count); when its tick
  // count changed during the copy the copy is made again, a bounded number of
  // times. Also takes up a new variable table or session info when the
  // header announces one. Throws TelemetryMemoryError with the reason when
  // the header is broken, the buffer never held still, or the memory passes
  // one of the bounds of telemetry_memory_bounds.h.
  //
  // A session-info text longer than kInlineSessionInfoBytes is parsed on a
  // thread of its own: the freeze waits for it at most
  // kLongSessionInfoWait, and until it is ready the sections stay those of
  // the revision taken up before (failed reads when there was none). One
  // such parse runs at a time; the newest revision is taken up after it.
  void freeze();

  // Texts up to this length parse on the freezing thread: a full grid's
  // (55 KB) in about 15 ms, the costliest text of this length in under 50.
  static constexpr std::size_t kInlineSessionInfoBytes = std::size_t{64} << 10;
  // How long a freeze waits for a longer text's parse.
  static constexpr std::chrono::milliseconds kLongSessionInfoWait{60};

  // The frame of the last freeze; nullptr before the first.
  std::shared_ptr<const TelemetryFrame> frame() const { return frame_; }

  // The last freeze as read, for a recorder: the frame above, its tick count,
  // the variable table's bytes and the session-info text, all shared (no
  // copy is made for it). An empty capture before the first freeze.
  TelemetryCapture capture() const;

  // Session-info section `name` as of the last freeze: a shared tree, a JSON
  // null when not available. Throws std::runtime_error when it cannot be
  // read (see SessionInfoDocument::section) or nothing was frozen yet.
  std::shared_ptr<const Json> session_section(std::string_view name);

 private:
  struct TableKey {
    int count = -1;
    std::size_t offset = 0;
    bool operator==(const TableKey&) const = default;
  };

  // A copy of the header; nullopt when the block is too short for one.
  std::optional<TelemetryHeaderBytes> header_bytes() const;
  // The same, throwing TelemetryMemoryError when there is none.
  TelemetryHeaderBytes required_header_bytes() const;
  // Copies [offset, offset + to.size()); throws TelemetryMemoryError when
  // the block no longer holds those bytes.
  void copy(std::size_t offset, std::span<std::byte> to) const;

  void take_variable_table(const TelemetryHeader& header);
  void take_layout(const TelemetryHeader& header, std::vector<std::byte> headers);
  // The frame, and the place of the session info as the header that led
  // to it gave it (one header copy serves both).
  struct Copied {
    std::shared_ptr<const TelemetryFrame> frame;
    std::int32_t tick_count = 0;
    SessionInfoPlace session_info;
  };
  Copied copy_newest_buffer();
  void take_session_info(SessionInfoPlace place);
  // The session info's text up to its first NUL (the padding), as the
  // memory holds it; copied in pieces, and no further than just past the
  // text's bound.
  std::string copy_session_info_text(const SessionInfoPlace& place) const;
  // Parses `text` here or on a thread of its own (see freeze()).
  void parse_session_info(std::string text, std::shared_ptr<const SessionInfoBytes> bytes);
  // Takes up the parse of a longer text once it is done, waiting at most `wait`.
  void adopt_parsed_session_info(std::chrono::milliseconds wait);
  // Measures the table's members for a buffer of `buffer_length` bytes.
  void measure_variables(std::size_t buffer_length);
  // Throws when the status document could pass its bound.
  void check_document_bound() const;

  // The parse of a longer text, on its own thread.
  struct ParsingSessionInfo {
    std::future<std::unique_ptr<SessionInfoDocument>> document;
    std::shared_ptr<const SessionInfoBytes> bytes;
  };

  std::unique_ptr<const TelemetryMemorySource> source_;
  TableKey table_key_;
  std::shared_ptr<const TelemetryVariableTable> table_;
  // At least the text of the readable variables' members, for the buffer
  // length the table was last measured with; why the table is refused
  // (empty when it is not).
  std::size_t variables_text_bound_ = 0;
  const TelemetryVariableTable* measured_table_ = nullptr;
  std::size_t measured_buffer_length_ = 0;
  std::string table_problem_;
  std::shared_ptr<const TelemetryFrame> frame_;
  std::int32_t frame_tick_ = 0;
  std::shared_ptr<const TelemetryLayoutBytes> layout_;
  std::shared_ptr<const SessionInfoBytes> session_info_bytes_;
  std::optional<SessionInfoPlace> session_info_place_;
  std::unique_ptr<SessionInfoDocument> session_info_;
  std::optional<ParsingSessionInfo> parsing_;
  std::optional<TelemetryHeaderBytes> looked_at_;  // by connected_tick, for the next freeze
};

}  // namespace quorvant::platform
