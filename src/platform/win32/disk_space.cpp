#include "platform/disk_space.h"

#include <windows.h>

namespace quorvant::platform {

std::optional<DiskSpace> disk_space(const std::filesystem::path& folder) {
  // The space available to the caller, which honours the user's disk quota.
  ULARGE_INTEGER available{};
  ULARGE_INTEGER total{};
  if (!GetDiskFreeSpaceExW(folder.c_str(), &available, &total, nullptr) || total.QuadPart == 0) {
    return std::nullopt;  // a share that cannot tell
  }
  return DiskSpace{available.QuadPart, total.QuadPart};
}

}  // namespace quorvant::platform
