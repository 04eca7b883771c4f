#include "platform/disk_space.h"

#include <sys/statvfs.h>

namespace quorvant::platform {

std::optional<DiskSpace> disk_space(const std::filesystem::path& folder) {
  struct statvfs info {};
  // A file system of no blocks (some network and FUSE ones) cannot tell.
  if (::statvfs(folder.c_str(), &info) != 0 || info.f_blocks == 0) return std::nullopt;
  // f_bavail, not f_bfree: the blocks kept for the superuser are not ours.
  return DiskSpace{static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize,
                   static_cast<std::uint64_t>(info.f_blocks) * info.f_frsize};
}

}  // namespace quorvant::platform
