/*
 * Collects the regular files in a folder that match either dump pattern, sorts them oldest first
 * by the time in their names, and deletes from the front until the wanted number is left.
 */
#include "supervisor/dump_folder.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

namespace quorvant::supervisor {

namespace {

bool is_dump(const std::string& name) {
  return (name.starts_with("minidump-") && name.ends_with(".dmp")) ||
         (name.starts_with("backtrace-") && name.ends_with(".txt"));
}

}  // namespace

void keep_newest_dumps(const std::filesystem::path& folder, std::size_t keep) {
  std::error_code error;
  std::vector<std::filesystem::path> dumps;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.is_regular_file(error) && is_dump(entry.path().filename().string())) {
      dumps.push_back(entry.path());
    }
  }
  if (dumps.size() <= keep) return;
  // Both kinds are named "<kind>-YYYYMMDD-HHMMSS...": sort by the time part.
  const auto time_part = [](const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    // Cutting at the first dash drops the kind, so minidumps and backtraces sort together by time;
    // is_dump guarantees that dash.
    return name.substr(name.find('-'));
  };
  std::sort(dumps.begin(), dumps.end(),
            [&](const auto& a, const auto& b) { return time_part(a) < time_part(b); });
  // With 7 dumps and keep 5, indexes 0 and 1 go.
  for (std::size_t i = 0; i + keep < dumps.size(); ++i) std::filesystem::remove(dumps[i], error);
}

}  // namespace quorvant::supervisor
