#include "recorded_values.h"

#include <cstring>

#include "recording/recording_reader.h"

namespace quorvant::testing {

std::vector<std::int32_t> recorded_values(const std::filesystem::path& path,
                                          std::string_view name) {
  recording::RecordingReader reader(path);
  const platform::TelemetryVariable* variable = reader.table().find(name);
  std::vector<std::int32_t> values;
  const auto length = static_cast<std::size_t>(reader.header().layout.buffer_length);
  if (variable == nullptr || variable->end() == 0 || variable->end() > length) return values;
  recording::Record record;
  while (reader.next(record)) {
    if (record.kind != recording::RecordKind::frame) continue;
    std::int32_t value = 0;
    std::memcpy(&value, record.buffer.data() + variable->offset, sizeof value);
    values.push_back(value);
  }
  return values;
}

}  // namespace quorvant::testing
