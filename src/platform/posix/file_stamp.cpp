/*
 * Condenses a stat result into a stamp of a file's identity, size and modification time. An absent
 * file gets a default stamp, while any other stat failure gives nullopt, so the two stay distinct.
 */
#include "platform/file_stamp.h"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>

namespace quorvant::platform {

namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr std::int64_t kSettleTime = 2 * kNanosecondsPerSecond;

std::int64_t nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * kNanosecondsPerSecond + time.tv_nsec;
}

// A file modified 1.5 s ago gives 1,500,000,000, below kSettleTime, and is not settled; a
// modification time in the future gives a negative difference and is not settled either.
bool settled(std::int64_t modified) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return nanoseconds(now) - modified >= kSettleTime;
}

}  // namespace

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return FileStamp{};
    return std::nullopt;
  }
  const std::int64_t modified = nanoseconds(status.st_mtim);
  return FileStamp{
      .present = true,
      .device = static_cast<std::uint64_t>(status.st_dev),
      .identity = static_cast<std::uint64_t>(status.st_ino),
      .size = static_cast<std::uint64_t>(status.st_size),
      .modified = modified,
      .settled = settled(modified),
  };
}

}  // namespace quorvant::platform
