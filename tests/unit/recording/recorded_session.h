#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/telemetry_capture.h"
#include "platform/telemetry_memory_simulator.h"
#include "recording/recording_types.h"
#include "telemetry_image.h"

namespace quorvant::testing {

// A small simulator session for the recording tests: a car that drives laps
// of 3 s at 20 frames a second, through the real telemetry reader, so each
// capture is what the daemon would hand to its recorder.
class DrivenSession {
 public:
  static constexpr std::int64_t kFrameNs = 50'000'000;
  static constexpr std::int64_t kStartNs = 1'000'000'000'000;
  static constexpr std::int64_t kStartWallNs = 1'798'000'000'000'000'000;  // 2026-12-23

  DrivenSession();

  // Publishes and freezes frame `i` (Lap = i / 60 + 1) and returns its capture.
  platform::TelemetryCapture frame(int i);
  // Publishes a new session-info text.
  void new_session_info(const std::string& yaml);
  static recording::CaptureTime time_of(int i) {
    return {kStartNs + i * kFrameNs, kStartWallNs + i * kFrameNs};
  }
  recording::VariableLayout layout() const;

 private:
  TelemetryImage image_;
  platform::MemoryImageSimulator simulator_;
};

}  // namespace quorvant::testing
