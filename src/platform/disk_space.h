#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace quorvant::platform {

// The space of the file system that holds a folder, in bytes.
struct DiskSpace {
  std::uint64_t available = 0;  // what this process may still write
  std::uint64_t total = 0;
};

// The space of the file system that holds `folder`; nullopt when the system
// cannot tell (the folder is gone, for one). Cheap enough to ask once a second.
std::optional<DiskSpace> disk_space(const std::filesystem::path& folder);

}  // namespace quorvant::platform
