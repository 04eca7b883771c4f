/*
 * Reads a whole regular file into a string through one descriptor. The size limit is applied first
 * to the size fstat gave and then to the bytes that really arrive, since the file may grow or
 * shrink during the read.
 */
#include "platform/regular_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "platform/posix/regular_file_open.h"

namespace quorvant::platform {

namespace {

[[noreturn]] void fail(const std::string& message) {
  throw std::runtime_error(message);
}

std::string too_large(const std::filesystem::path& path, std::size_t max_size) {
  return "cannot read " + path.string() + ": larger than " + std::to_string(max_size) + " bytes";
}

}  // namespace

std::optional<std::string> read_regular_file(const std::filesystem::path& path,
                                             std::size_t max_size) {
  const RegularFileOpening opening = open_regular_file(path);
  if (opening.missing()) return std::nullopt;
  if (!opening.opened()) fail(opening.problem(path));
  const auto stated = static_cast<std::size_t>(opening.status.st_size);
  if (stated > max_size) fail(too_large(path, max_size));
  // One byte more than allowed, so a file that grew since fstat is caught.
  std::string data(stated + 1, '\0');
  std::size_t filled = 0;
  for (;;) {
    // A full buffer must grow before the next read: a read of zero bytes returns 0 and would pass
    // for the end of the file.
    if (filled == data.size()) {
      if (data.size() > max_size) fail(too_large(path, max_size));
      // With max_size 100 and a stated size of 20 the buffer goes 21, 42, 84, 101; filling all 101
      // bytes shows the file is too large.
      data.resize(std::min(data.size() * 2, max_size + 1));
    }
    const ssize_t got = ::read(opening.file.get(), data.data() + filled, data.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      fail("cannot read " + path.string() + ": " + std::generic_category().message(errno));
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  data.resize(filled);
  return data;
}

}  // namespace quorvant::platform
