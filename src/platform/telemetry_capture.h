#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/telemetry_frame.h"

namespace quorvant::platform {

// The variable table as the memory holds it, with the header fields that
// describe the data buffers: shared by every capture taken with it.
struct TelemetryLayoutBytes {
  std::int32_t version = 0;                 // "ver"
  std::int32_t tick_rate = 0;               // "tickRate"
  std::int32_t buffer_length = 0;           // "bufLen"
  std::int32_t variable_count = 0;          // "numVars"
  std::vector<std::byte> variable_headers;  // numVars * 144 bytes, as read
};

// The session-info text as the memory held it (Windows-1252, up to its first
// NUL) with the sessionInfoUpdate it was read under.
struct SessionInfoBytes {
  std::int32_t update = 0;
  std::string text;
};

// What the last freeze read, as read: the frame (the buffer exactly as
// copied), its tick count, and the layout and session info in force. Every
// part is shared and immutable, so a recorder may keep it without a copy.
struct TelemetryCapture {
  std::shared_ptr<const TelemetryFrame> frame;
  std::int32_t tick_count = 0;
  std::shared_ptr<const TelemetryLayoutBytes> layout;
  std::shared_ptr<const SessionInfoBytes> session_info;  // nullptr: none readable
};

}  // namespace quorvant::platform
