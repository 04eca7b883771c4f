/*
 * Writes a telemetry image into memory supplied by the caller: a header, a table of variables, two
 * session-info areas and a small ring of data buffers. A plan worked out from the variables and
 * options fixes every offset, and both the size query and the constructor use it. Setting values
 * touches only a private staging buffer; publish_tick copies that buffer whole into the image.
 * Session info is published separately, alternating between its two areas. The image starts out as
 * not connected until set_connected(true).
 */
#include "telemetry_writer/telemetry_memory_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "platform/shared_memory_access.h"
#include "platform/telemetry_memory_header.h"
#include "platform/telemetry_memory_layout.h"
#include "platform/windows_1252.h"

namespace quorvant::telemetry_writer {

namespace layout = platform::telemetry_layout;

namespace {

// Marks a buffer that is being rewritten; below every real tick count, so a
// reader never takes it for the newest.
constexpr std::int32_t kRewriting = std::numeric_limits<std::int32_t>::min();

// Rounds up to the next multiple: 13 with alignment 8 gives 20 / 8 * 8 = 16, while 16 stays 16.
// `alignment` must not be zero.
std::size_t align_up(std::size_t value, std::size_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// Where everything of an image lies.
struct ImagePlan {
  std::vector<std::size_t> variable_offsets;  // into a data buffer
  std::size_t variable_headers_at = layout::kHeaderSize;
  // Two areas, so that a new text can be written while the header still points at the other one.
  std::size_t session_info_at[2] = {0, 0};
  std::size_t session_info_capacity = 0;
  std::size_t buffer_length = 0;
  std::vector<std::size_t> buffers_at;
  std::size_t total = 0;
};

void check_options(const TelemetryImageOptions& options) {
  // With at least two buffers, the most recently published one stays whole while another is
  // rewritten.
  if (options.buffer_count < 2 || options.buffer_count > layout::kMaxBuffers) {
    throw std::invalid_argument("a telemetry image has 2 to 4 buffers");
  }
  if (options.session_info_capacity == 0 || options.session_info_capacity > (1u << 30)) {
    throw std::invalid_argument("session-info capacity must be 1 byte to 1 GiB");
  }
}

void check_variable(const platform::TelemetryVariableSpec& definition) {
  // The length is measured after conversion, as that is the form stored: "é" is two bytes in UTF-8
  // but one in Windows-1252. A name may fill its field completely, with no NUL after it.
  if (definition.name.empty() ||
      platform::utf8_to_windows_1252(definition.name).size() > layout::kNameSize) {
    throw std::invalid_argument("variable name \"" + definition.name +
                                "\" must have 1 to 32 bytes");
  }
  // Size 0 stands for an unknown type. It must be refused here, because plan_image aligns to this
  // size and would divide by zero.
  if (platform::telemetry_value_size(static_cast<std::int32_t>(definition.type)) == 0) {
    throw std::invalid_argument("variable " + definition.name + " has an unknown type");
  }
  if (definition.count < 1 || definition.count > 1'000'000) {
    throw std::invalid_argument("variable " + definition.name + " must have 1 to 1000000 values");
  }
}

// Lays the parts out one after another: variable headers, both session-info areas, then the data
// buffers. Throws std::invalid_argument for options or variables that do not fit the format.
ImagePlan plan_image(std::span<const platform::TelemetryVariableSpec> variables,
                     const TelemetryImageOptions& options) {
  check_options(options);
  if (variables.size() > static_cast<std::size_t>(layout::kMaxVariables)) {
    throw std::invalid_argument("too many variables for one telemetry image");
  }
  ImagePlan plan;
  std::size_t used = 0;
  for (const auto& definition : variables) {
    check_variable(definition);
    const std::size_t size =
        platform::telemetry_value_size(static_cast<std::int32_t>(definition.type));
    // Each variable starts at a multiple of its value size. Three booleans followed by one float64
    // get offsets 0 and 8, since 3 is rounded up to 8, and `used` ends at 16.
    const std::size_t at = align_up(used, size);
    plan.variable_offsets.push_back(at);
    used = at + size * static_cast<std::size_t>(definition.count);
  }
  // The minimum of 1 gives an image without variables buffers of 16 bytes instead of empty ones.
  plan.buffer_length = align_up(std::max<std::size_t>(used, 1), 16);
  // A requested capacity of 1000 becomes 1008, which keeps the second area and the buffers on
  // 16-byte boundaries.
  plan.session_info_capacity = align_up(options.session_info_capacity, 16);
  plan.session_info_at[0] =
      align_up(plan.variable_headers_at + variables.size() * layout::kVariableHeaderSize, 16);
  plan.session_info_at[1] = plan.session_info_at[0] + plan.session_info_capacity;
  std::size_t at = plan.session_info_at[1] + plan.session_info_capacity;
  for (int i = 0; i < options.buffer_count; ++i) {
    plan.buffers_at.push_back(at);
    at += plan.buffer_length;
  }
  plan.total = at;
  // The image stores offsets and lengths as signed 32-bit numbers, so this bound is what lets
  // as_i32 narrow them without a check.
  if (plan.total > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw std::invalid_argument("telemetry image would exceed 2 GiB");
  }
  return plan;
}

std::int32_t as_i32(std::size_t value) {
  return static_cast<std::int32_t>(value);
}

// Converting an out-of-range double to an integer is undefined, hence the clamp first: for an
// 8-bit unsigned type 300 gives 255, -5 gives 0 and 3.9 gives 3. NaN becomes 0. The limits of
// `Int` must be exact in a double, which holds up to 32 bits but not for 64.
template <class Int>
Int clamp_to(double value) {
  if (std::isnan(value)) return 0;
  const double low = static_cast<double>(std::numeric_limits<Int>::min());
  const double high = static_cast<double>(std::numeric_limits<Int>::max());
  return static_cast<Int>(std::clamp(value, low, high));
}

// Cuts the text at `room` bytes and writes no terminator, so the caller provides zeroed space
// around it.
void put_text(std::byte* at, std::string_view utf8, std::size_t room) {
  const std::string text = platform::utf8_to_windows_1252(utf8);
  std::memcpy(at, text.data(), std::min(text.size(), room));
}

}  // namespace

// Runs the same plan as the constructor, so memory of this size is enough for the same arguments,
// and bad arguments throw here too.
std::size_t TelemetryMemoryWriter::image_size(
    std::span<const platform::TelemetryVariableSpec> variables,
    const TelemetryImageOptions& options) {
  return plan_image(variables, options).total;
}

TelemetryMemoryWriter::TelemetryMemoryWriter(std::span<std::byte> memory,
                                             std::vector<platform::TelemetryVariableSpec> variables,
                                             TelemetryImageOptions options)
    : memory_(memory), options_(options) {
  // The plan and the checks after it come before the first write, so arguments they refuse leave
  // the caller's memory untouched.
  ImagePlan plan = plan_image(variables, options);
  if (memory.size() < plan.total) {
    throw std::invalid_argument("telemetry image needs " + std::to_string(plan.total) + " bytes");
  }
  // Offsets in the plan are relative to the start of the memory, so values of 8 bytes are aligned
  // only if that start is.
  if (reinterpret_cast<std::uintptr_t>(memory.data()) % 8 != 0) {
    throw std::invalid_argument("telemetry image memory must be 8-byte aligned");
  }
  for (std::size_t i = 0; i < variables.size(); ++i) {
    // `index_` maps the name to the position the variable gets in `variables_`. The definition is
    // moved only afterwards, since the key and the error text still need its name.
    if (!index_.emplace(variables[i].name, i).second) {
      throw std::invalid_argument("variable " + variables[i].name + " is listed twice");
    }
    variables_.push_back({std::move(variables[i]), plan.variable_offsets[i]});
  }
  variable_headers_at_ = plan.variable_headers_at;
  session_info_at_[0] = plan.session_info_at[0];
  session_info_at_[1] = plan.session_info_at[1];
  // Takes over the rounded capacity, so the padding and the length check in publish_session_info
  // use the full area.
  options_.session_info_capacity = plan.session_info_capacity;
  buffer_length_ = plan.buffer_length;
  buffers_at_ = std::move(plan.buffers_at);
  // A variable that is not set before a tick is published goes out as zero.
  staged_.assign(buffer_length_, std::byte{0});
  // Memory beyond the planned size is left as it was.
  std::fill(memory_.begin(), memory_.begin() + static_cast<std::ptrdiff_t>(plan.total),
            std::byte{0});
  write_variable_table();
  write_header();
}

void TelemetryMemoryWriter::write_header() {
  std::byte* base = memory_.data();
  platform::shared_memory::store_i32(base + layout::kVersionAt, layout::kVersion);
  platform::shared_memory::store_i32(base + layout::kStatusAt, 0);
  platform::shared_memory::store_i32(base + layout::kTickRateAt, options_.tick_rate);
  platform::shared_memory::store_i32(base + layout::kSessionInfoUpdateAt, 0);
  // The length stays the whole area: each text is NUL-padded to it, so a
  // publication changes only the offset and the counter.
  platform::shared_memory::store_i32(base + layout::kSessionInfoLengthAt,
                                     as_i32(options_.session_info_capacity));
  platform::shared_memory::store_i32(base + layout::kSessionInfoOffsetAt,
                                     as_i32(session_info_at_[0]));
  platform::shared_memory::store_i32(base + layout::kVariableCountAt, as_i32(variables_.size()));
  platform::shared_memory::store_i32(base + layout::kVariableHeadersOffsetAt,
                                     as_i32(variable_headers_at_));
  platform::shared_memory::store_i32(base + layout::kBufferCountAt, as_i32(buffers_at_.size()));
  platform::shared_memory::store_i32(base + layout::kBufferLengthAt, as_i32(buffer_length_));
  for (std::size_t i = 0; i < buffers_at_.size(); ++i) {
    const std::size_t descriptor = layout::kBufferDescriptorsAt + i * layout::kBufferDescriptorSize;
    // All buffers start at tick count 0, so the first publication takes the first buffer.
    platform::shared_memory::store_i32(base + descriptor + layout::kTickCountInDescriptor, 0);
    platform::shared_memory::store_i32(base + descriptor + layout::kOffsetInDescriptor,
                                       as_i32(buffers_at_[i]));
  }
}

void TelemetryMemoryWriter::write_variable_table() {
  // Starts zeroed, which supplies the padding and terminators that put_text does not write.
  std::vector<std::byte> table(variables_.size() * layout::kVariableHeaderSize);
  for (std::size_t i = 0; i < variables_.size(); ++i) {
    const Placed& variable = variables_[i];
    std::byte* header = table.data() + i * layout::kVariableHeaderSize;
    const std::int32_t fields[] = {static_cast<std::int32_t>(variable.definition.type),
                                   as_i32(variable.offset), variable.definition.count};
    // Copies three numbers in one run, so type, offset and count must lie next to each other in
    // this order in the layout.
    std::memcpy(header + layout::kTypeInVariable, fields, sizeof fields);
    header[layout::kCountAsTimeInVariable] = std::byte{variable.definition.count_as_time};
    put_text(header + layout::kNameInVariable, variable.definition.name, layout::kNameSize);
    // One byte less than the field keeps a NUL at the end of a long description; the unit below is
    // handled the same way.
    put_text(header + layout::kDescriptionInVariable, variable.definition.description,
             layout::kDescriptionSize - 1);
    put_text(header + layout::kUnitInVariable, variable.definition.unit, layout::kUnitSize - 1);
  }
  platform::shared_memory::copy_in(memory_.data() + variable_headers_at_, table.data(),
                                   table.size());
}

void TelemetryMemoryWriter::set_connected(bool connected) {
  // Overwrites the whole status word, not just the connected bit.
  platform::shared_memory::store_i32(memory_.data() + layout::kStatusAt,
                                     connected ? layout::kConnectedBit : 0);
}

// The reference points into `variables_`, which is filled in the constructor and must not grow
// while a reference is in use.
const TelemetryMemoryWriter::Placed& TelemetryMemoryWriter::placed(std::string_view name) const {
  auto it = index_.find(std::string(name));
  if (it == index_.end()) {
    throw std::invalid_argument("no variable " + std::string(name) + " in this image");
  }
  return variables_[it->second];
}

// Every value setter ends here. The value is converted to the variable's type and stored in the
// staging buffer, so nothing reaches the image before publish_tick.
void TelemetryMemoryWriter::stage_element(const Placed& variable, std::size_t index, double value) {
  if (index >= static_cast<std::size_t>(variable.definition.count)) {
    throw std::invalid_argument("variable " + variable.definition.name + " has no element " +
                                std::to_string(index));
  }
  const std::size_t size =
      platform::telemetry_value_size(static_cast<std::int32_t>(variable.definition.type));
  std::byte* at = staged_.data() + variable.offset + index * size;
  // The type of the argument decides how many bytes are written, so each case below must pass one
  // of the size telemetry_value_size gives for it.
  const auto put = [at](auto typed) { std::memcpy(at, &typed, sizeof typed); };
  switch (variable.definition.type) {
    case platform::TelemetryValueType::character:
      put(clamp_to<std::uint8_t>(value));
      break;
    case platform::TelemetryValueType::boolean:
      // NaN differs from zero and so counts as true here, whereas the integer types store it as 0.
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

// Accepts a boolean, a number, or a string that is one byte long in Windows-1252; other JSON, null
// included, throws.
double number_of(const Json& value, std::string_view name) {
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) {
    const std::string byte = platform::utf8_to_windows_1252(value.get_ref<const std::string&>());
    // Without the unsigned cast, "é" (byte 233) could turn into -23 where char is signed, and a
    // character variable would then clamp it to 0.
    if (byte.size() == 1) return static_cast<unsigned char>(byte[0]);
  }
  throw std::invalid_argument("variable " + std::string(name) + " cannot take " + value.dump());
}

}  // namespace

// A single value fills every element, while an array is staged element by element from the first.
// An array of two for a variable of four leaves the last two as they were staged before; an empty
// array changes nothing.
void TelemetryMemoryWriter::set_value(std::string_view name, const Json& value) {
  const Placed& variable = placed(name);
  if (!value.is_array()) {
    // Converted before the loop, so a value that is refused leaves the staged elements alone.
    const double number = number_of(value, name);
    for (std::size_t i = 0; i < static_cast<std::size_t>(variable.definition.count); ++i) {
      stage_element(variable, i, number);
    }
    return;
  }
  for (std::size_t i = 0; i < value.size(); ++i) {
    stage_element(variable, i, number_of(value[i], name));
  }
}

// Replaces the buffer with the lowest tick count. With counts 4, 2 and 3 the second buffer is
// rewritten and gets 5, while the newest, 4, stays readable throughout. The staged values are
// kept, so a variable that is not set again repeats in the next tick.
void TelemetryMemoryWriter::publish_tick() {
  std::byte* base = memory_.data();
  std::size_t target = 0;
  std::int32_t oldest = std::numeric_limits<std::int32_t>::max();
  for (std::size_t i = 0; i < buffers_at_.size(); ++i) {
    const std::int32_t tick = platform::shared_memory::load_i32(
        base + platform::tick_count_offset(static_cast<int>(i)), std::memory_order_relaxed);
    // The strict comparison picks the first buffer among equal counts.
    if (tick < oldest) {
      oldest = tick;
      target = i;
    }
  }
  std::byte* tick_at = base + platform::tick_count_offset(static_cast<int>(target));
  platform::shared_memory::store_i32(tick_at, kRewriting, std::memory_order_relaxed);
  // Keeps the marker ahead of the data: otherwise new bytes could become visible while the buffer
  // still carries its old tick count.
  platform::shared_memory::write_fence();
  platform::shared_memory::copy_in(base + buffers_at_[target], staged_.data(), buffer_length_);
  tick_count_ = tick_count_ == std::numeric_limits<std::int32_t>::max() ? 1 : tick_count_ + 1;
  // Comes last, because this count is what offers the buffer to readers as complete.
  platform::shared_memory::store_i32(tick_at, tick_count_);
}

void TelemetryMemoryWriter::publish_session_info(std::string_view yaml) {
  const std::string text = platform::utf8_to_windows_1252(yaml);
  // An equal length is refused too, so at least one NUL always follows the text: a capacity of
  // 1008 takes up to 1007 bytes. The text published before stays in place when this throws.
  if (text.size() >= options_.session_info_capacity) {
    throw std::length_error("session info of " + std::to_string(text.size()) +
                            " bytes exceeds the image's capacity of " +
                            std::to_string(options_.session_info_capacity - 1));
  }
  // Copying the full zero-padded area wipes the tail of a longer text that was there earlier.
  std::vector<std::byte> area(options_.session_info_capacity, std::byte{0});
  std::memcpy(area.data(), text.data(), text.size());
  // Switches between 0 and 1, choosing the area the header does not point at.
  const int target = 1 - session_info_area_;
  platform::shared_memory::write_fence();
  platform::shared_memory::copy_in(memory_.data() + session_info_at_[target], area.data(),
                                   area.size());
  // The offset is stored after the text is in place and before the counter, so the counter
  // announces a text that can already be found.
  platform::shared_memory::store_i32(memory_.data() + layout::kSessionInfoOffsetAt,
                                     as_i32(session_info_at_[target]));
  ++session_info_update_;
  platform::shared_memory::store_i32(memory_.data() + layout::kSessionInfoUpdateAt,
                                     session_info_update_);
  // Changed only at the end, so the next call writes to the area that has just been retired.
  session_info_area_ = target;
}

}  // namespace quorvant::telemetry_writer
