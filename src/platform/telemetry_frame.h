#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "base/json.h"
#include "platform/telemetry_variable_table.h"

namespace quorvant::platform {

static_assert(std::endian::native == std::endian::little,
              "the telemetry memory is little-endian and read in place");

// The bytes of one frozen update of the simulator's data, with the table to
// read them: immutable, shared by the snapshots that hold it.
class TelemetryFrame {
 public:
  TelemetryFrame(std::shared_ptr<const TelemetryVariableTable> table,
                 std::unique_ptr<std::byte[]> bytes, std::size_t size);

  const TelemetryVariableTable& table() const { return *table_; }
  const std::shared_ptr<const TelemetryVariableTable>& shared_table() const { return table_; }
  std::span<const std::byte> bytes() const { return {bytes_.get(), size_}; }

  // True when `variable`'s type is known and its values lie inside the frame.
  bool readable(const TelemetryVariable& variable) const {
    const std::size_t end = variable.end();
    return end != 0 && end <= size_;
  }

  // The value of `variable` (of this frame's table): a number, a boolean or a
  // one-character string, or a list of them when its count is above one.
  // nullopt when it is not readable.
  std::optional<Json> read(const TelemetryVariable& variable) const;

  // The value of the variable called `name`, or nullopt when there is none
  // or it is not readable.
  std::optional<Json> read(std::string_view name) const;

  // The raw value `index` of `variable` (readable, of the given C++ type).
  template <class T>
  T element(const TelemetryVariable& variable, std::size_t index) const {
    T value;
    std::memcpy(&value, bytes_.get() + variable.offset + index * sizeof(T), sizeof(T));
    return value;
  }

 private:
  Json element_json(const TelemetryVariable& variable, std::size_t index) const;

  std::shared_ptr<const TelemetryVariableTable> table_;
  std::unique_ptr<std::byte[]> bytes_;
  std::size_t size_;
};

// The one-character UTF-8 string of a char variable's byte.
std::string telemetry_char_text(std::uint8_t byte);

}  // namespace quorvant::platform
