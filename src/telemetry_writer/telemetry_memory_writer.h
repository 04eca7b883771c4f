#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/json.h"
#include "platform/telemetry_variable_spec.h"
#include "telemetry_writer/telemetry_block.h"

namespace quorvant::telemetry_writer {

// How a writer lays out its image.
struct TelemetryImageOptions {
  int buffer_count = 3;  // rotating data buffers, 2 to 4
  std::int32_t tick_rate = 60;
  std::size_t session_info_capacity = 256 * 1024;  // room for one session info, bytes
};

// Publishes telemetry in the simulator's memory layout (a TelemetryBlock),
// into a block of bytes that readers may be copying at the same time (a test
// image, or a mapped file of the rig emulator). The variable table is laid
// out from `variables` when the writer is made.
//
// Values are staged with the set_* calls and become visible together with
// publish_tick(), which writes them into the oldest buffer and gives it the
// next tick count. publish_session_info() bumps the update counter.
//
// One thread writes; every call throws std::invalid_argument (or
// std::length_error) for a name, index or value it cannot publish.
class TelemetryMemoryWriter {
 public:
  // The bytes an image of `variables` takes.
  static std::size_t image_size(std::span<const platform::TelemetryVariableSpec> variables,
                                const TelemetryImageOptions& options = {});

  // Lays out an image of `variables` in `memory` (8-byte aligned, at least
  // image_size() bytes): the header, disconnected, the variable table, an
  // empty session info and zero values.
  TelemetryMemoryWriter(std::span<std::byte> memory,
                        std::vector<platform::TelemetryVariableSpec> variables,
                        TelemetryImageOptions options = {});

  // Sets or clears the header's connected bit.
  void set_connected(bool connected);

  // Stages `value` for every element of variable `name`, converted to its
  // type (clamped to an integer type's range; NaN gives 0 there).
  void set_value(std::string_view name, double value);

  // Stages `value` for element `index` of variable `name`.
  void set_element(std::string_view name, std::size_t index, double value);

  // Stages a JSON value: a number or boolean for every element, a list for
  // the elements in order, a one-character string for a char variable.
  void set_value(std::string_view name, const Json& value);

  // Publishes the staged values as the newest buffer with the next tick count.
  void publish_tick();

  // Publishes `yaml` (UTF-8, written as Windows-1252) as the session info and
  // bumps the update counter. Throws std::length_error when it does not fit
  // the session-info capacity.
  void publish_session_info(std::string_view yaml);

  std::int32_t tick_count() const { return tick_count_; }
  std::int32_t session_info_update() const { return session_info_update_; }

 private:
  struct Placed {
    platform::TelemetryVariableSpec definition;
    std::size_t offset = 0;  // into a data buffer
  };

  const Placed& placed(std::string_view name) const;
  void stage_element(const Placed& variable, std::size_t index, double value);

  std::vector<Placed> variables_;
  std::unordered_map<std::string, std::size_t> index_;
  std::vector<std::byte> staged_;
  TelemetryBlock block_;
  std::int32_t tick_count_ = 0;
  std::int32_t session_info_update_ = 0;
};

}  // namespace quorvant::telemetry_writer
