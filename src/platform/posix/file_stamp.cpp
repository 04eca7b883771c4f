/*
 * Condenses one stat call into a stamp; size, identity and times are filled in for regular files
 * only.
 */
#include "platform/file_stamp.h"

#include <sys/stat.h>

#include <cerrno>

namespace quorvant::platform {

namespace {

std::int64_t nanoseconds(const timespec& time) {
  // Widened to 64 bits before multiplying: 2 s and 5 ns give 2000000005.
  return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

FileStamp file_stamp(const std::filesystem::path& path) {
  struct stat status {};
  FileStamp stamp;
  if (::stat(path.c_str(), &status) != 0) {
    // ENOTDIR means a parent in the path is no folder. As stat follows links, a dangling link is
    // also missing.
    stamp.kind =
        errno == ENOENT || errno == ENOTDIR ? FileStamp::Kind::missing : FileStamp::Kind::other;
    return stamp;
  }
  if (!S_ISREG(status.st_mode)) {
    stamp.kind = FileStamp::Kind::other;
    return stamp;
  }
  stamp.kind = FileStamp::Kind::regular;
  stamp.device = status.st_dev;
  stamp.file = status.st_ino;
  stamp.size = status.st_size;
  stamp.change_ns = nanoseconds(status.st_ctim);
  stamp.write_ns = nanoseconds(status.st_mtim);
  return stamp;
}

}  // namespace quorvant::platform
