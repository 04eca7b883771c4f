#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/json.h"
#include "fixture_files.h"
#include "telemetry_writer/telemetry_memory_writer.h"

namespace quorvant::testing {

// A telemetry image in memory with its writer: what a test's simulator
// publishes. Not movable (the writer writes into `bytes`).
class TelemetryImage {
 public:
  explicit TelemetryImage(std::vector<platform::TelemetryVariableSpec> variables,
                          telemetry_writer::TelemetryImageOptions options = {});
  TelemetryImage(const TelemetryImage&) = delete;
  TelemetryImage& operator=(const TelemetryImage&) = delete;

  std::span<const std::byte> memory() const { return bytes_; }
  // For tests that break the image on purpose.
  std::span<std::byte> mutable_memory() { return bytes_; }
  telemetry_writer::TelemetryMemoryWriter& writer() { return writer_; }

  // Writes the 32-bit header field at byte `at`.
  void poke_i32(std::size_t at, std::int32_t value);

 private:
  std::vector<std::byte> bytes_;
  telemetry_writer::TelemetryMemoryWriter writer_;
};

// Stages the recorded `values` (name -> value); names of enumerations and
// bit fields, which the recording tool wrote as text, are left at zero.
void stage_recorded_values(telemetry_writer::TelemetryMemoryWriter& writer, const Json& values);

// The recorded session: its 205 variables, the values of its sample tick and
// its session info, published and connected.
std::unique_ptr<TelemetryImage> recorded_session_image();

}  // namespace quorvant::testing
