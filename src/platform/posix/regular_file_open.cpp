/*
 * Opens a path and keeps the descriptor only if fstat shows a regular file. The descriptor and the
 * error together tell the outcome: a valid descriptor is success, a nonzero error is a failed open
 * or fstat, and neither means something of another kind is at the path.
 */
#include "platform/posix/regular_file_open.h"

#include <fcntl.h>

#include <cerrno>
#include <system_error>

namespace quorvant::platform {

namespace {

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

}  // namespace

RegularFileOpening open_regular_file(const std::filesystem::path& path) {
  RegularFileOpening opening;
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.valid() || ::fstat(file.get(), &opening.status) != 0) {
    opening.error = errno;
    return opening;
  }
  // For any other kind the local descriptor closes on return and error stays 0, which leads
  // problem() to name the kind.
  if (S_ISREG(opening.status.st_mode)) opening.file = std::move(file);
  return opening;
}

bool RegularFileOpening::missing() const {
  return error == ENOENT || error == ENOTDIR;
}

std::string RegularFileOpening::problem(const std::filesystem::path& path) const {
  if (opened()) return {};
  if (error != 0) {
    return "cannot open " + path.string() + ": " + std::generic_category().message(error);
  }
  return "cannot read " + path.string() + ": " + kind_of(status.st_mode);
}

}  // namespace quorvant::platform
