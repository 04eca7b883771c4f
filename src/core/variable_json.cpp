#include "core/variable_json.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "core/json_number.h"
#include "core/json_writer.h"

namespace quorvant::core {

namespace {

// Room for one value that is not a character, then ", ": a double as
// write_json_number writes it is at most 24 characters
// ("-2.2250738585072014e-308"), an int32 11, a boolean 5.
constexpr std::size_t kValueRoom = 24 + 2;
// Values written per growth of the output, so a long array costs no more
// memory than its text.
constexpr std::size_t kValuesPerChunk = 256;

// Appends the values 0..count-1, each written by `write(at, index)` and
// separated by ", ", straight into the buffer of `out`: one growth per chunk
// instead of one per value.
template <class Write>
void append_values(std::string& out, std::size_t count, Write write) {
  for (std::size_t first = 0; first < count; first += kValuesPerChunk) {
    const std::size_t end = std::min(count, first + kValuesPerChunk);
    const std::size_t start = out.size();
    out.resize(start + (end - first) * kValueRoom + kJsonNumberRoom);
    char* at = out.data() + start;
    for (std::size_t i = first; i < end; ++i) {
      if (i != 0) {
        std::memcpy(at, ", ", 2);
        at += 2;
      }
      at = write(at, i);
    }
    out.resize(static_cast<std::size_t>(at - out.data()));
  }
}

template <class Integer>
auto integer_writer(const platform::TelemetryFrame& frame,
                    const platform::TelemetryVariable& variable) {
  return [&frame, &variable](char* at, std::size_t i) {
    return std::to_chars(at, at + kValueRoom, frame.element<Integer>(variable, i)).ptr;
  };
}

template <class Float>
auto number_writer(const platform::TelemetryFrame& frame,
                   const platform::TelemetryVariable& variable) {
  return [&frame, &variable](char* at, std::size_t i) {
    return write_json_number(at, static_cast<double>(frame.element<Float>(variable, i)));
  };
}

void append_characters(std::string& out, const platform::TelemetryFrame& frame,
                       const platform::TelemetryVariable& variable, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) out += ", ";
    append_json_string(out,
                       platform::telemetry_char_text(frame.element<std::uint8_t>(variable, i)));
  }
}

// The values of `variable` separated by ", ", the type settled once.
void append_all_values(std::string& out, const platform::TelemetryFrame& frame,
                       const platform::TelemetryVariable& variable, std::size_t count) {
  switch (variable.value_type()) {
    case platform::TelemetryValueType::character:
      append_characters(out, frame, variable, count);
      break;
    case platform::TelemetryValueType::boolean:
      append_values(out, count, [&](char* at, std::size_t i) {
        const bool value = frame.element<std::uint8_t>(variable, i) != 0;
        std::memcpy(at, value ? "true" : "false", value ? 4 : 5);
        return at + (value ? 4 : 5);
      });
      break;
    case platform::TelemetryValueType::integer:
      append_values(out, count, integer_writer<std::int32_t>(frame, variable));
      break;
    case platform::TelemetryValueType::bit_field:
      append_values(out, count, integer_writer<std::uint32_t>(frame, variable));
      break;
    case platform::TelemetryValueType::float32:
      append_values(out, count, number_writer<float>(frame, variable));
      break;
    case platform::TelemetryValueType::float64:
      append_values(out, count, number_writer<double>(frame, variable));
      break;
  }
}

}  // namespace

void append_variable_json(std::string& out, const platform::TelemetryFrame& frame,
                          const platform::TelemetryVariable& variable) {
  const auto count = static_cast<std::size_t>(variable.count);
  if (count != 1) out += '[';
  append_all_values(out, frame, variable, count);
  if (count != 1) out += ']';
}

}  // namespace quorvant::core
