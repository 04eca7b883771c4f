// The simulator's session-info YAML turned into JSON: section by section as
// the daemon reads it, and the whole text through the YAML-to-JSON walk.

#include <yaml-cpp/yaml.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/session_info_document.h"
#include "platform/yaml_to_json.h"

using namespace quorvant;
using namespace quorvant::platform;

namespace {

constexpr std::string_view kSections[] = {"WeekendInfo", "SessionInfo",       "CameraInfo",
                                          "RadioInfo",   "DriverInfo",        "SplitTimeInfo",
                                          "NoSuchInfo",  "QualifyResultsInfo"};

void read_sections(const std::string& yaml) {
  SessionInfoDocument document(yaml);
  for (const auto name : kSections) {
    try {
      document.section(name);
    } catch (const std::runtime_error&) {
      // A section that does not parse fails alone.
    }
  }
}

void convert_whole_text(const std::string& yaml) {
  try {
    yaml_to_json(YAML::Load(yaml), yaml_expansion_bound(yaml.size()));
  } catch (const YAML::Exception&) {
  } catch (const std::runtime_error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string yaml(reinterpret_cast<const char*>(data), size);
  read_sections(yaml);
  convert_whole_text(yaml);
  return 0;
}
