/*
 * Decodes the simulator's raw variable headers into a table that can be searched by name. Parsing
 * copies each fixed-size header into a record of its own, converts the texts to UTF-8 and hands
 * the records to the constructor, which drops repeated names and builds the index. The index
 * stores positions in the list, so the list must not be reordered afterwards.
 */
#include "platform/telemetry_variable_table.h"

#include <algorithm>
#include <cstring>

#include "platform/windows_1252.h"

namespace quorvant::platform {

namespace layout = telemetry_layout;

namespace {

std::int32_t read_i32(const std::byte* at) {
  std::int32_t value = 0;
  // memcpy because `at` is a plain byte pointer, which promises no alignment for a 32-bit read.
  std::memcpy(&value, at, sizeof value);
  return value;
}

// A NUL-padded text field (the NUL may be missing when the text fills it).
std::string read_text(const std::byte* at, std::size_t size) {
  const char* chars = reinterpret_cast<const char*>(at);
  return windows_1252_to_utf8(std::string_view(chars, std::find(chars, chars + size, '\0')));
}

TelemetryVariable parse_variable(const std::byte* header) {
  TelemetryVariable variable;
  variable.type = read_i32(header + layout::kTypeInVariable);
  variable.offset = read_i32(header + layout::kOffsetInVariable);
  variable.count = read_i32(header + layout::kCountInVariable);
  variable.name = read_text(header + layout::kNameInVariable, layout::kNameSize);
  variable.unit = read_text(header + layout::kUnitInVariable, layout::kUnitSize);
  return variable;
}

}  // namespace

std::size_t TelemetryVariable::end() const {
  const std::size_t size = telemetry_value_size(type);
  // Offset 0 is accepted, since values may start the buffer. With 4-byte values, offset 100 and
  // count 3 give 100 + 3 * 4 = 112.
  if (size == 0 || count <= 0 || offset < 0) return 0;
  return static_cast<std::size_t>(offset) + static_cast<std::size_t>(count) * size;
}

TelemetryVariableTable::TelemetryVariableTable(std::vector<TelemetryVariable> variables) {
  variables_.reserve(variables.size());
  for (auto& variable : variables) {
    if (index_.contains(variable.name)) continue;
    // size() is the position the record is about to take, and the name must be copied here before
    // the move below empties it. Names A, B, A, C end up as A, B, C at positions 0, 1 and 2.
    index_.emplace(variable.name, variables_.size());
    variables_.push_back(std::move(variable));
  }
}

TelemetryVariableTable TelemetryVariableTable::parse(std::span<const std::byte> headers,
                                                     int count) {
  std::vector<TelemetryVariable> variables;
  // `count` must not be negative, because the cast would turn it into a huge size.
  variables.reserve(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
    const std::size_t at = i * layout::kVariableHeaderSize;
    // Stops at the first header that is not wholly inside the copy, so a short copy yields fewer
    // variables than `count` instead of a read past its end.
    if (at + layout::kVariableHeaderSize > headers.size()) break;
    variables.push_back(parse_variable(headers.data() + at));
  }
  return TelemetryVariableTable(std::move(variables));
}

const TelemetryVariable* TelemetryVariableTable::find(std::string_view name) const {
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : &variables_[it->second];
}

std::vector<std::string> TelemetryVariableTable::names() const {
  std::vector<std::string> names;
  names.reserve(variables_.size());
  for (const auto& variable : variables_) names.push_back(variable.name);
  return names;
}

}  // namespace quorvant::platform
