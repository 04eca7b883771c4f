#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace quorvant::platform {

// What tells one version of a file from another without reading it: a file
// rewritten, replaced or touched gets another stamp.
struct FileStamp {
  bool present = false;  // false when nothing is at the path
  std::uint64_t device = 0;
  std::uint64_t identity = 0;  // the inode; on Windows the creation time (a replacement is new)
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // the last write, in the file system's own ticks
  // False while the last write is under two seconds old (or in the future):
  // file times are coarser than that on some systems, so a second write of
  // the same size may still come with the same stamp. A reader caches only
  // what a settled stamp vouches for.
  bool settled = true;

  bool operator==(const FileStamp&) const = default;
};

// The stamp of what is at `path` (not present when nothing is there);
// nullopt when it cannot be looked at.
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

}  // namespace quorvant::platform
