#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/posix/file_descriptor.h"

namespace quorvant::platform {

// A file opened read-only without blocking and kept only when it is a
// regular file: opening a FIFO for reading would otherwise wait for a writer.
struct RegularFileOpening {
  FileDescriptor file;  // valid only when the file is open and regular
  struct stat status {};
  int error = 0;  // errno of a failed open or fstat; 0 otherwise

  bool opened() const { return file.valid(); }
  // Nothing is at the path (no such file, or a part of the path is no folder).
  bool missing() const;
  // Why the file is not open, for a message about `path`; empty when it is.
  std::string problem(const std::filesystem::path& path) const;
};

RegularFileOpening open_regular_file(const std::filesystem::path& path);

}  // namespace quorvant::platform
