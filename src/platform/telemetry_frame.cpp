/*
 * Turns the raw bytes of one frozen update into JSON values. A read by name looks the variable up
 * in the frame's own table and hands it to the read by variable, which checks readable() before
 * element_json() decodes the values by type. Nothing here changes the frame, so it can be read
 * repeatedly.
 */
#include "platform/telemetry_frame.h"

#include "platform/windows_1252.h"

namespace quorvant::platform {

TelemetryFrame::TelemetryFrame(std::shared_ptr<const TelemetryVariableTable> table,
                               std::unique_ptr<std::byte[]> bytes, std::size_t size)
    : table_(std::move(table)), bytes_(std::move(bytes)), size_(size) {}

std::optional<Json> TelemetryFrame::read(const TelemetryVariable& variable) const {
  // This check must come first: element() copies from the variable's offset without checking any
  // bounds itself.
  if (!readable(variable)) return std::nullopt;
  if (variable.count == 1) return element_json(variable, 0);
  Json list = Json::array();
  list.get_ref<Json::array_t&>().reserve(static_cast<std::size_t>(variable.count));
  for (std::size_t i = 0; i < static_cast<std::size_t>(variable.count); ++i) {
    list.push_back(element_json(variable, i));
  }
  return list;
}

std::optional<Json> TelemetryFrame::read(std::string_view name) const {
  const TelemetryVariable* variable = table_->find(name);
  if (variable == nullptr) return std::nullopt;
  return read(*variable);
}

Json TelemetryFrame::element_json(const TelemetryVariable& variable, std::size_t index) const {
  switch (variable.value_type()) {
    case TelemetryValueType::character:
      return telemetry_char_text(element<std::uint8_t>(variable, index));
    case TelemetryValueType::boolean:
      // Any nonzero byte counts as true, 2 as well as 1.
      return element<std::uint8_t>(variable, index) != 0;
    case TelemetryValueType::integer:
      return element<std::int32_t>(variable, index);
    case TelemetryValueType::bit_field:
      return element<std::uint32_t>(variable, index);
    case TelemetryValueType::float32:
      // Widening is exact, so a float 0.1 appears as 0.10000000149011612, not as 0.1.
      return static_cast<double>(element<float>(variable, index));
    case TelemetryValueType::float64:
      return element<double>(variable, index);
  }
  return nullptr;  // not reached: readable() admits only the known types
}

std::string telemetry_char_text(std::uint8_t byte) {
  const char c = static_cast<char>(byte);
  return windows_1252_to_utf8(std::string_view(&c, 1));
}

}  // namespace quorvant::platform
