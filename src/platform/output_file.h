#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/disk_space.h"

namespace quorvant::platform {

// What OutputFile and FileFolder throw when the disk (or the user's quota)
// is full: room may be made and the write tried again.
class DiskFullError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file this process creates and writes from start to end (a recording).
// Closed when dropped.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Appends all of `bytes`, or nothing: a write that fails leaves the file as
  // it was, so it may be tried again. Throws DiskFullError on a full disk,
  // std::runtime_error naming the file for any other failure.
  virtual void write(std::span<const std::byte> bytes) = 0;
  // Asks the system to put what was written on the disk. Throws like write.
  virtual void sync() = 0;
  // True once the file has no name left in any folder (it, or its folder,
  // was removed while open): what is written to it is lost.
  virtual bool unlinked() const = 0;
};

// Creates the file at `path`, never replacing one: nullptr when something is
// there already. Throws DiskFullError on a full disk, std::runtime_error
// naming the path when it cannot be created for another reason.
std::unique_ptr<OutputFile> create_new_file(const std::filesystem::path& path);

// A file in a folder, as listed.
struct FolderFile {
  std::string name;  // UTF-8, without the folder
  std::uint64_t size = 0;
};

// A folder of files this process writes (the recordings).
class FileFolder {
 public:
  virtual ~FileFolder() = default;
  // Creates the file `name` in the folder, never replacing one: nullptr when
  // something is at that name already. Throws std::runtime_error naming the
  // path when it cannot be created for another reason.
  virtual std::unique_ptr<OutputFile> create_new(const std::string& name) = 0;
  // The regular files in the folder (none when it cannot be listed).
  virtual std::vector<FolderFile> files() = 0;
  // Removes the file `name`; false when it could not be removed.
  virtual bool remove(const std::string& name) = 0;
  // Makes the folder again when it was removed: true when it had to be made.
  // Throws std::runtime_error naming the path when it cannot be made.
  virtual bool make_if_missing() = 0;
  // The space of the disk that holds the folder; nullopt when unknown.
  virtual std::optional<DiskSpace> space() = 0;
};

// The folder at `path` (UTF-8), created with its parents when missing.
// Throws std::runtime_error naming the path when it cannot be made.
std::unique_ptr<FileFolder> open_file_folder(const std::filesystem::path& path);

}  // namespace quorvant::platform
