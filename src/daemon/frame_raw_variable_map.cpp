/*
 * Presents a telemetry frame and a few named session sections as one map, read by name, written as
 * JSON text or built as a Json object. A section that is present takes precedence over a variable
 * of the same name. Text output walks the frame's variable table first and then adds the sections
 * not yet written, while the memo supplies text that can be reused. Values go from the frame's
 * bytes straight to text, without a Json value in between.
 */
#include "daemon/frame_raw_variable_map.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "daemon/json_number.h"
#include "daemon/json_writer.h"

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
    // Grows to the worst case for this chunk, as the writers below do not check for space. 600
    // values take chunks of 256, 256 and 88.
    out.resize(start + (end - first) * kValueRoom + kJsonNumberRoom);
    // Taken anew for each chunk, because the resize may have moved the buffer.
    char* at = out.data() + start;
    for (std::size_t i = first; i < end; ++i) {
      // Tests the overall index, not the chunk's, so value 256 still gets its separator.
      if (i != 0) {
        std::memcpy(at, ", ", 2);
        at += 2;
      }
      at = write(at, i);
    }
    // Cuts the unused room off again, leaving the next chunk to start right after the last value.
    out.resize(static_cast<std::size_t>(at - out.data()));
  }
}

template <class Integer>
auto integer_writer(const TelemetryFrame& frame, const TelemetryVariable& variable) {
  // Holds references only, so the writer must be used while the frame and the variable are alive.
  return [&frame, &variable](char* at, std::size_t i) {
    return std::to_chars(at, at + kValueRoom, frame.element<Integer>(variable, i)).ptr;
  };
}

template <class Float>
auto number_writer(const TelemetryFrame& frame, const TelemetryVariable& variable) {
  return [&frame, &variable](char* at, std::size_t i) {
    // A float is widened first, so its digits are those of the double: 0.1f becomes
    // 0.10000000149011612.
    return write_json_number(at, static_cast<double>(frame.element<Float>(variable, i)));
  };
}

void append_characters(std::string& out, const TelemetryFrame& frame,
                       const TelemetryVariable& variable, std::size_t count) {
  // Escaping makes the length of a character's text vary, so these values are appended one by one
  // instead of using the fixed room of append_values.
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) out += ", ";
    append_json_string(out, telemetry_char_text(frame.element<std::uint8_t>(variable, i)));
  }
}

// The values of `variable` separated by ", ", the type settled once.
void append_all_values(std::string& out, const TelemetryFrame& frame,
                       const TelemetryVariable& variable, std::size_t count) {
  switch (variable.value_type()) {
    case TelemetryValueType::character:
      append_characters(out, frame, variable, count);
      break;
    case TelemetryValueType::boolean:
      append_values(out, count, [&](char* at, std::size_t i) {
        const bool value = frame.element<std::uint8_t>(variable, i) != 0;
        std::memcpy(at, value ? "true" : "false", value ? 4 : 5);
        return at + (value ? 4 : 5);
      });
      break;
    case TelemetryValueType::integer:
      append_values(out, count, integer_writer<std::int32_t>(frame, variable));
      break;
    case TelemetryValueType::bit_field:
      // Read as unsigned so that a set top bit gives 2147483648 and not a negative number.
      append_values(out, count, integer_writer<std::uint32_t>(frame, variable));
      break;
    case TelemetryValueType::float32:
      append_values(out, count, number_writer<float>(frame, variable));
      break;
    case TelemetryValueType::float64:
      append_values(out, count, number_writer<double>(frame, variable));
      break;
  }
}

}  // namespace

void append_variable_json(std::string& out, const TelemetryFrame& frame,
                          const TelemetryVariable& variable) {
  const auto count = static_cast<std::size_t>(variable.count);
  // A single value stands bare; any other count makes a list, and a count of 0 gives "[]".
  if (count != 1) out += '[';
  append_all_values(out, frame, variable, count);
  if (count != 1) out += ']';
}

FrameRawVariableMap::FrameRawVariableMap(std::shared_ptr<const TelemetryFrame> frame,
                                         Sections sections)
    : frame_(std::move(frame)), sections_(std::move(sections)) {}

// Null means that the name is no section. A non-null result points at the slot, which may itself
// be empty, so callers test both.
const std::shared_ptr<const Json>* FrameRawVariableMap::shared_section(
    std::string_view name) const {
  for (std::size_t i = 0; i < kSectionNames.size(); ++i) {
    if (kSectionNames[i] == name) return &sections_[i];
  }
  return nullptr;
}

const Json* FrameRawVariableMap::section(std::string_view name) const {
  const auto* shared = shared_section(name);
  return shared ? shared->get() : nullptr;
}

std::optional<Json> FrameRawVariableMap::get(std::string_view name) const {
  // An empty section slot falls through to the frame, where a variable may have that name.
  if (const Json* entry = section(name)) return *entry;
  if (!frame_) return std::nullopt;
  return frame_->read(name);
}

void FrameRawVariableMap::write_json(std::string& out, SnapshotTextMemo& memo) const {
  out += '{';
  bool first = true;
  const auto separate = [&] {
    if (!first) out += ", ";
    first = false;
  };
  const auto key = [&](std::string_view name) {
    separate();
    append_json_string(out, name);
    out += ": ";
  };
  if (frame_) {
    // Must come before the first append_member, which takes its variable from the frame set here.
    memo.variables.start(frame_);
    const auto& variables = frame_->table().variables();
    for (std::size_t i = 0; i < variables.size(); ++i) {
      if (!frame_->readable(variables[i])) continue;
      // The section's content goes in the variable's position, so the key appears once.
      if (const auto* entry = shared_section(variables[i].name); entry && *entry) {
        key(variables[i].name);
        memo.sections.append(out, *entry);
      } else {
        // The separator is written outside the memo's text, because a reused member may be first
        // in one frame and later in another.
        separate();
        memo.variables.append_member(out, i);
      }
    }
  }
  for (std::size_t i = 0; i < kSectionNames.size(); ++i) {
    if (!sections_[i]) continue;
    const TelemetryVariable* variable = frame_ ? frame_->table().find(kSectionNames[i]) : nullptr;
    // An unreadable variable was skipped above, so its section still has to be written here.
    if (variable != nullptr && frame_->readable(*variable)) continue;  // written in its place
    key(kSectionNames[i]);
    memo.sections.append(out, sections_[i]);
  }
  out += '}';
  // The recorded spans are offsets into the whole output, so the memo gets all of it.
  if (frame_) memo.variables.finish(out);
}

Json FrameRawVariableMap::to_json() const {
  Json map = Json::object();
  if (frame_) {
    for (const auto& variable : frame_->table().variables()) {
      if (auto value = frame_->read(variable)) map[variable.name] = std::move(*value);
    }
  }
  for (std::size_t i = 0; i < kSectionNames.size(); ++i) {
    // Assigning to an existing key keeps its position, which gives the same member order as
    // write_json.
    if (sections_[i]) map[std::string(kSectionNames[i])] = *sections_[i];
  }
  return map;
}
