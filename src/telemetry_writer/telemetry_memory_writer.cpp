/*
 * Turns named variables and their values into the bytes of a telemetry image. plan_variables()
 * gives each variable an offset, which goes both into the table readers see and into variables_,
 * so the two must come from the same plan. The setters look a name up through index_ and convert
 * into staged_, a private copy of one data buffer; publish_tick() hands that copy to the block,
 * which does the writing to shared memory. Publishing does not clear staged_, so a variable that
 * is not set again repeats its last value.
 */
#include "telemetry_writer/telemetry_memory_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "platform/telemetry_memory_layout.h"
#include "platform/windows_1252.h"

namespace quorvant::telemetry_writer {

namespace layout = platform::telemetry_layout;

namespace {

// The alignment must not be zero; check_variable() ensures that for value sizes by refusing
// unknown types.
std::size_t align_up(std::size_t value, std::size_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// The variables' places in a data buffer.
struct VariablePlan {
  // Offsets stand in the order of the variable list and count from the start of a data buffer, not
  // of the image.
  std::vector<std::size_t> offsets;
  std::size_t buffer_length = 0;
};

void check_variable(const platform::TelemetryVariableSpec& definition) {
  // The length is measured after conversion, because a character of several UTF-8 bytes can take a
  // single byte in the image. A name may fill its whole field, leaving no closing NUL.
  if (definition.name.empty() ||
      platform::utf8_to_windows_1252(definition.name).size() > layout::kNameSize) {
    throw std::invalid_argument("variable name \"" + definition.name +
                                "\" must have 1 to 32 bytes");
  }
  if (platform::telemetry_value_size(static_cast<std::int32_t>(definition.type)) == 0) {
    throw std::invalid_argument("variable " + definition.name + " has an unknown type");
  }
  if (definition.count < 1 || definition.count > 1'000'000) {
    throw std::invalid_argument("variable " + definition.name + " must have 1 to 1000000 values");
  }
}

// Places the variables in list order, each aligned to the size of one of its values. A boolean, a
// float64 and a float32, one value each, land at 0, 8 and 16; the 20 bytes used are rounded up to
// a buffer of 32.
VariablePlan plan_variables(std::span<const platform::TelemetryVariableSpec> variables) {
  if (variables.size() > static_cast<std::size_t>(layout::kMaxVariables)) {
    throw std::invalid_argument("too many variables for one telemetry image");
  }
  VariablePlan plan;
  std::size_t used = 0;
  for (const auto& definition : variables) {
    check_variable(definition);
    const std::size_t size =
        platform::telemetry_value_size(static_cast<std::int32_t>(definition.type));
    const std::size_t at = align_up(used, size);
    plan.offsets.push_back(at);
    used = at + size * static_cast<std::size_t>(definition.count);
  }
  // An empty list still gets 16 bytes, since TelemetryBlock refuses a buffer length of zero.
  plan.buffer_length = align_up(std::max<std::size_t>(used, 1), 16);
  return plan;
}

TelemetryBlockShape block_shape(std::size_t variable_count, std::size_t buffer_length,
                                const TelemetryImageOptions& options) {
  TelemetryBlockShape shape;
  shape.version = layout::kVersion;
  shape.tick_rate = options.tick_rate;
  shape.variable_count = static_cast<std::int32_t>(variable_count);
  shape.buffer_length = buffer_length;
  shape.buffer_count = options.buffer_count;
  shape.session_info_capacity = options.session_info_capacity;
  return shape;
}

// Cuts text that is too long without an error and writes no terminator, so the target must be
// zeroed beforehand.
void put_text(std::byte* at, std::string_view utf8, std::size_t room) {
  const std::string text = platform::utf8_to_windows_1252(utf8);
  std::memcpy(at, text.data(), std::min(text.size(), room));
}

// The variable headers of `variables` placed at `offsets`, as the memory holds them.
std::vector<std::byte> variable_headers(std::span<const platform::TelemetryVariableSpec> variables,
                                        const std::vector<std::size_t>& offsets) {
  // The vector starts out as zeros, which pads the short texts and any bytes no field covers.
  std::vector<std::byte> table(variables.size() * layout::kVariableHeaderSize);
  for (std::size_t i = 0; i < variables.size(); ++i) {
    const platform::TelemetryVariableSpec& variable = variables[i];
    std::byte* header = table.data() + i * layout::kVariableHeaderSize;
    // One copy fills three fields, which relies on type, offset and count lying next to each other
    // in this order.
    const std::int32_t fields[] = {static_cast<std::int32_t>(variable.type),
                                   static_cast<std::int32_t>(offsets[i]), variable.count};
    std::memcpy(header + layout::kTypeInVariable, fields, sizeof fields);
    header[layout::kCountAsTimeInVariable] = std::byte{variable.count_as_time};
    put_text(header + layout::kNameInVariable, variable.name, layout::kNameSize);
    // One byte less than the field, so that even a shortened description or unit ends in a NUL.
    put_text(header + layout::kDescriptionInVariable, variable.description,
             layout::kDescriptionSize - 1);
    put_text(header + layout::kUnitInVariable, variable.unit, layout::kUnitSize - 1);
  }
  return table;
}

// Converting a double outside the target's range is undefined, hence the clamp first; the cast
// then drops the fraction. For uint8_t, 300 gives 255, -5 gives 0 and 2.9 gives 2. The limits must
// be exact as doubles, which holds for integers up to 32 bits but not for 64.
template <class Int>
Int clamp_to(double value) {
  if (std::isnan(value)) return 0;
  const double low = static_cast<double>(std::numeric_limits<Int>::min());
  const double high = static_cast<double>(std::numeric_limits<Int>::max());
  return static_cast<Int>(std::clamp(value, low, high));
}

// The block for `variables` in `memory`.
TelemetryBlock make_block(std::span<std::byte> memory,
                          std::span<const platform::TelemetryVariableSpec> variables,
                          const VariablePlan& plan, const TelemetryImageOptions& options) {
  // This table may go when the function returns, because the block's constructor copies it into
  // the image.
  const std::vector<std::byte> headers = variable_headers(variables, plan.offsets);
  return TelemetryBlock(memory, block_shape(variables.size(), plan.buffer_length, options),
                        headers);
}

}  // namespace

std::size_t TelemetryMemoryWriter::image_size(
    std::span<const platform::TelemetryVariableSpec> variables,
    const TelemetryImageOptions& options) {
  const VariablePlan plan = plan_variables(variables);
  return TelemetryBlock::size(block_shape(variables.size(), plan.buffer_length, options));
}

TelemetryMemoryWriter::TelemetryMemoryWriter(std::span<std::byte> memory,
                                             std::vector<platform::TelemetryVariableSpec> variables,
                                             TelemetryImageOptions options)
    : block_(make_block(memory, variables, plan_variables(variables), options)) {
  // Planning the same list again yields the offsets already written into the table. It must happen
  // before the loop below moves the definitions out.
  const VariablePlan plan = plan_variables(variables);
  staged_.assign(plan.buffer_length, std::byte{0});
  for (std::size_t i = 0; i < variables.size(); ++i) {
    // The index keeps its own copy of the name, so moving the definition afterwards is harmless. A
    // duplicate is found only here, when the image has already been laid out in the memory.
    if (!index_.emplace(variables[i].name, i).second) {
      throw std::invalid_argument("variable " + variables[i].name + " is listed twice");
    }
    variables_.push_back({std::move(variables[i]), plan.offsets[i]});
  }
}

void TelemetryMemoryWriter::set_connected(bool connected) {
  block_.set_connected(connected);
}

// The returned reference stays valid while the writer lives, as variables_ does not change after
// construction.
const TelemetryMemoryWriter::Placed& TelemetryMemoryWriter::placed(std::string_view name) const {
  auto it = index_.find(std::string(name));
  if (it == index_.end()) {
    throw std::invalid_argument("no variable " + std::string(name) + " in this image");
  }
  return variables_[it->second];
}

void TelemetryMemoryWriter::stage_element(const Placed& variable, std::size_t index, double value) {
  // Without this check, a larger index would write into the next variable or past the end of
  // staged_.
  if (index >= static_cast<std::size_t>(variable.definition.count)) {
    throw std::invalid_argument("variable " + variable.definition.name + " has no element " +
                                std::to_string(index));
  }
  const std::size_t size =
      platform::telemetry_value_size(static_cast<std::int32_t>(variable.definition.type));
  // Element 3 of a float32 variable at offset 8 starts at byte 8 + 3 * 4 = 20.
  std::byte* at = staged_.data() + variable.offset + index * size;
  // Copies as many bytes as the argument's type has, so each case must convert to exactly the
  // width of its variable type.
  const auto put = [at](auto typed) { std::memcpy(at, &typed, sizeof typed); };
  switch (variable.definition.type) {
    case platform::TelemetryValueType::character:
      put(clamp_to<std::uint8_t>(value));
      break;
    case platform::TelemetryValueType::boolean:
      // Any value other than zero counts as true, fractions such as 0.5 included.
      put(static_cast<std::uint8_t>(value != 0.0));
      break;
    case platform::TelemetryValueType::integer:
      put(clamp_to<std::int32_t>(value));
      break;
    case platform::TelemetryValueType::bit_field:
      put(clamp_to<std::uint32_t>(value));
      break;
    case platform::TelemetryValueType::float32:
      put(static_cast<float>(value));
      break;
    case platform::TelemetryValueType::float64:
      put(value);
      break;
  }
}

void TelemetryMemoryWriter::set_value(std::string_view name, double value) {
  const Placed& variable = placed(name);
  for (std::size_t i = 0; i < static_cast<std::size_t>(variable.definition.count); ++i) {
    stage_element(variable, i, value);
  }
}

void TelemetryMemoryWriter::set_element(std::string_view name, std::size_t index, double value) {
  stage_element(placed(name), index, value);
}

namespace {

// Null, objects, nested lists and strings that do not convert to exactly one byte end in the
// exception.
double number_of(const Json& value, std::string_view name) {
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) {
    const std::string byte = platform::utf8_to_windows_1252(value.get_ref<const std::string&>());
    // Going through unsigned char keeps codes above 127 positive: the euro sign, one byte in
    // Windows-1252, gives 128.
    if (byte.size() == 1) return static_cast<unsigned char>(byte[0]);
  }
  throw std::invalid_argument("variable " + std::string(name) + " cannot take " + value.dump());
}

}  // namespace

void TelemetryMemoryWriter::set_value(std::string_view name, const Json& value) {
  const Placed& variable = placed(name);
  if (!value.is_array()) {
    // Converted once before the loop, so an unsuitable value changes no element.
    const double number = number_of(value, name);
    for (std::size_t i = 0; i < static_cast<std::size_t>(variable.definition.count); ++i) {
      stage_element(variable, i, number);
    }
    return;
  }
  // A list shorter than the variable leaves the remaining elements as staged before. One that is
  // too long throws at the first surplus entry, with the earlier ones already staged.
  for (std::size_t i = 0; i < value.size(); ++i) {
    stage_element(variable, i, number_of(value[i], name));
  }
}

void TelemetryMemoryWriter::publish_tick() {
  // The first tick is 1, above the 0 of buffers never written. At the maximum the count restarts
  // at 1, because adding one would overflow a signed integer.
  tick_count_ = tick_count_ == std::numeric_limits<std::int32_t>::max() ? 1 : tick_count_ + 1;
  block_.publish_buffer(staged_, tick_count_);
}

void TelemetryMemoryWriter::publish_session_info(std::string_view yaml) {
  // The counter advances only after the block has accepted the text, so a text that is too long
  // leaves session_info_update() unchanged.
  block_.publish_session_info(platform::utf8_to_windows_1252(yaml), session_info_update_ + 1);
  ++session_info_update_;
}

}  // namespace quorvant::telemetry_writer
