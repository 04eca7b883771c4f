/*
 * Builds a telemetry image in memory and fills it from recorded fixtures: the variable specs set
 * its size, the values are staged, then the tick and session info are published and the image is
 * marked connected.
 */
#include "telemetry_image.h"

#include <cstring>

namespace quorvant::testing {

// bytes_ is declared before writer_, so the buffer has its final size before the writer gets it,
// and the variables are measured before they are moved away.
TelemetryImage::TelemetryImage(std::vector<platform::TelemetryVariableSpec> variables,
                               telemetry_writer::TelemetryImageOptions options)
    : bytes_(telemetry_writer::TelemetryMemoryWriter::image_size(variables, options)),
      writer_(bytes_, std::move(variables), options) {}

void TelemetryImage::poke_i32(std::size_t at, std::int32_t value) {
  // memcpy allows an offset of any alignment; at + 4 must not pass the end of the image.
  std::memcpy(bytes_.data() + at, &value, sizeof value);
}

namespace {

// One string among the elements makes the whole array count as text; an empty array does not.
bool holds_text(const Json& value) {
  if (value.is_string()) return true;
  if (!value.is_array()) return false;
  for (const auto& element : value) {
    if (element.is_string()) return true;
  }
  return false;
}

}  // namespace

void stage_recorded_values(telemetry_writer::TelemetryMemoryWriter& writer, const Json& values) {
  for (const auto& [name, value] : values.items()) {
    if (!holds_text(value)) writer.set_value(name, value);
  }
}

std::unique_ptr<TelemetryImage> recorded_session_image() {
  auto image = std::make_unique<TelemetryImage>(
      platform::variable_specs_from_json(fixture_json("simulator/variables.json")));
  stage_recorded_values(image->writer(), fixture_json("simulator/telemetry-sample.json")["values"]);
  image->writer().publish_tick();
  image->writer().publish_session_info(fixture_text("simulator/session-info.yaml"));
  image->writer().set_connected(true);
  return image;
}

}  // namespace quorvant::testing
