#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/telemetry_memory_layout.h"

namespace quorvant::platform {

// One variable as the simulator's table describes it.
struct TelemetryVariable {
  std::string name;         // UTF-8
  std::int32_t type = 0;    // a TelemetryValueType, or an unknown number
  std::int64_t offset = 0;  // into a data buffer
  std::int64_t count = 0;   // number of values; more than one is an array
  std::string unit;         // UTF-8

  // Bytes from the buffer start to the end of the values; 0 when the type is
  // unknown or the count or offset is not positive (the variable cannot be read).
  std::size_t end() const;
  TelemetryValueType value_type() const { return static_cast<TelemetryValueType>(type); }
};

// The simulator's table of variables: immutable, shared by every frame that
// was frozen with it. A name listed twice counts once, as its first entry
// (a read by name finds the first).
class TelemetryVariableTable {
 public:
  explicit TelemetryVariableTable(std::vector<TelemetryVariable> variables);

  // Parses `count` variable headers from `headers` (a copy of the table's
  // bytes, count * 144 of them).
  static TelemetryVariableTable parse(std::span<const std::byte> headers, int count);

  // The variables in the simulator's order.
  const std::vector<TelemetryVariable>& variables() const { return variables_; }

  // The variable called `name`, or nullptr.
  const TelemetryVariable* find(std::string_view name) const;

  // The names in the simulator's order.
  std::vector<std::string> names() const;

 private:
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
      return std::hash<std::string_view>{}(name);
    }
  };

  std::vector<TelemetryVariable> variables_;
  std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> index_;
};

}  // namespace quorvant::platform
