#include "telemetry_writer/posix/telemetry_memory_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

namespace quorvant::telemetry_writer {

namespace {

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path) {
  throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

// A fresh file beside `path` under a name no one can guess or plant a link
// at (the folder, /dev/shm, is everyone's): mkstemp makes it O_EXCL, and a
// symlink or a file already there is never opened.
platform::FileDescriptor create_beside(const std::filesystem::path& path, std::size_t size,
                                       std::filesystem::path& created) {
  std::string name = path.string() + ".new-XXXXXX";
  platform::FileDescriptor file(::mkostemp(name.data(), O_CLOEXEC));
  if (!file.valid()) fail("cannot create a file beside", path);
  created = name;
  // Readable by a daemon that runs as another user, as a simulator's memory is.
  if (::fchmod(file.get(), 0644) != 0 || ::ftruncate(file.get(), static_cast<off_t>(size)) != 0) {
    ::unlink(name.c_str());
    fail("cannot size", created);
  }
  return file;
}

// When the constructor throws, the destructor does not run, so the file has to be removed here.
platform::FileMapping map_or_remove(const platform::FileDescriptor& file, std::size_t size,
                                    const std::filesystem::path& path) {
  try {
    return platform::FileMapping(file.get(), size, true);
  } catch (...) {
    ::unlink(path.c_str());
    throw;
  }
}

}  // namespace

TelemetryMemoryFile::TelemetryMemoryFile(std::filesystem::path path, std::size_t size)
    : path_(std::move(path)),
      file_(create_beside(path_, size, temporary_)),
      mapping_(map_or_remove(file_, size, temporary_)) {}

TelemetryMemoryFile::~TelemetryMemoryFile() {
  if (!published_) ::unlink(temporary_.c_str());
}

void TelemetryMemoryFile::publish() {
  // On failure `published_` stays false and the destructor still cleans up.
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) fail("cannot publish", path_);
  published_ = true;
}

void TelemetryMemoryFile::remove() {
  // Only while `path` is still this file: a newer image may have replaced it.
  struct stat mine {
  }, there{};
  // Device and inode identify the file; the open descriptor keeps the inode number from being
  // reused meanwhile.
  if (published_ && ::fstat(file_.get(), &mine) == 0 && ::stat(path_.c_str(), &there) == 0 &&
      mine.st_dev == there.st_dev && mine.st_ino == there.st_ino) {
    ::unlink(path_.c_str());
  }
}

}  // namespace quorvant::telemetry_writer
