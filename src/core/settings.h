#pragma once

#include <string>
#include <vector>

namespace quorvant::core {

// The daemon's two settings, fixed by the command-line scan before the main
// routine starts and read-only afterwards.
struct Settings {
  // Base of every backend request, used verbatim (no slash added or removed).
  std::string rest_api_url = "http://127.0.0.1:3008/api/daemon";
  // Version string sent with every telemetry post.
  std::string app_version = "dev";
};

// Walks the whole argument vector (program path first). "--api-url" and
// "--app-version" followed by at least one element take that element as their
// value; the last occurrence wins; a value is examined again as an option;
// "--name=value" is not recognised; nothing is validated.
Settings scan_command_line(const std::vector<std::string>& args);

}  // namespace quorvant::core
