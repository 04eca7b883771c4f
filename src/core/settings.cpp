/*
 * Fills Settings from the argument vector in one forward pass.
 */
#include "core/settings.h"

namespace quorvant::core {

Settings scan_command_line(const std::vector<std::string>& args) {
  Settings settings;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const bool has_value = i + 1 < args.size();
    if (args[i] == "--api-url" && has_value) {
      // The index stays put: "--api-url --app-version 2" gives the URL "--app-version" and the
      // version "2".
      settings.rest_api_url = args[i + 1];
    } else if (args[i] == "--app-version" && has_value) {
      settings.app_version = args[i + 1];
    }
  }
  return settings;
}

}  // namespace quorvant::core
