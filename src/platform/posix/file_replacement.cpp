/*
 * Replaces a file's content as a whole: the new bytes go into a temporary file, which is flushed
 * and closed before a rename puts it at the target. Someone opening the target therefore finds the
 * old content or the new. A failure between the create and the rename removes the temporary and
 * throws, leaving the target as it was. Both paths must be on one file system, as rename does not
 * cross them.
 */
#include "platform/file_replacement.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/posix/file_descriptor.h"

namespace quorvant::platform {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& step, const fs::path& path, int error) {
  throw std::runtime_error("cannot " + step + " " + path.string() + ": " +
                           std::generic_category().message(error));
}

void write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0 && errno == EINTR) continue;
    // A write that returns 0 sets no errno, so EIO is reported for it.
    if (written <= 0) throw std::system_error(written < 0 ? errno : EIO, std::generic_category());
    content.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Makes the rename itself durable; a folder that cannot be synced (some file
// systems refuse) still holds the renamed file.
void sync_folder(const fs::path& folder) {
  FileDescriptor dir(
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
}

}  // namespace

void replace_file(const fs::path& target, const fs::path& temporary, std::string_view content,
                  FileReaders readers) {
  const mode_t mode = readers == FileReaders::owner_only ? 0600 : 0666;
  ::unlink(temporary.c_str());  // a stale one from a crash; anything else makes the create fail
  FileDescriptor file(
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!file.valid()) fail("create", temporary, errno);
  // The error is passed by value, so the caller's errno is read before unlink can overwrite it.
  const auto remove_and_fail = [&](const std::string& step, const fs::path& path, int error) {
    ::unlink(temporary.c_str());
    fail(step, path, error);
  };
  try {
    write_all(file.get(), content);
  } catch (const std::system_error& error) {
    remove_and_fail("write", temporary, error.code().value());
  }
  // Flushed before the rename, or a crash could leave the target's name on data that never reached
  // the disk.
  if (::fsync(file.get()) != 0) remove_and_fail("flush", temporary, errno);
  // release() gives up ownership first, so the destructor does not close the same number again.
  if (::close(file.release()) != 0) remove_and_fail("close", temporary, errno);
  if (::rename(temporary.c_str(), target.c_str()) != 0) remove_and_fail("replace", target, errno);
  sync_folder(target.parent_path());
}

}  // namespace quorvant::platform
