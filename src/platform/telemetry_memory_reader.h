#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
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
  // nullopt when the header does not say connected or cannot be read.
  std::optional<std::int32_t> connected_tick() const;

  // Copies the newest data buffer (the highest tick count); when its tick
  // count changed during the copy the copy is made again, a bounded number of
  // times. Also takes up a new variable table or session info when the
  // header announces one. Throws TelemetryMemoryError with the reason when
  // the header is broken or the buffer never held still.
  void freeze();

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

  std::unique_ptr<const TelemetryMemorySource> source_;
  TableKey table_key_;
  std::shared_ptr<const TelemetryVariableTable> table_;
  std::shared_ptr<const TelemetryFrame> frame_;
  std::int32_t frame_tick_ = 0;
  std::shared_ptr<const TelemetryLayoutBytes> layout_;
  std::shared_ptr<const SessionInfoBytes> session_info_bytes_;
  std::optional<SessionInfoPlace> session_info_place_;
  std::unique_ptr<SessionInfoDocument> session_info_;
};

}  // namespace quorvant::platform
