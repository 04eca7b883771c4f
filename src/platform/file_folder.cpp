/*
 * Implements a folder of output files on std::filesystem. open_file_folder() makes the folder
 * before it hands out a DiskFolder, and make_if_missing() uses the same make_folder() if the
 * folder is removed later. Names cross the interface as UTF-8 and are converted on the way in and
 * out. Failing to make the folder throws, while listing and removal turn errors into a shorter
 * list or false.
 */
#include <stdexcept>
#include <system_error>

#include "platform/output_file.h"

namespace quorvant::platform {

namespace {

std::string utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Going through char8_t marks the bytes as UTF-8; a path built from plain char would be read in
// the ANSI code page on Windows.
std::filesystem::path from_utf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

void make_folder(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error || !std::filesystem::is_directory(path, error)) {
    throw std::runtime_error("cannot make the folder " + utf8(path) + ": " +
                             (error ? error.message() : "something else is there"));
  }
}

class DiskFolder final : public FileFolder {
 public:
  explicit DiskFolder(std::filesystem::path path) : path_(std::move(path)) {}

  std::unique_ptr<OutputFile> create_new(const std::string& name) override {
    return create_new_file(path_ / from_utf8(name));
  }

  std::vector<FolderFile> files() override {
    std::vector<FolderFile> found;
    std::error_code error;
    std::filesystem::directory_iterator it(path_, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
      // An error on one entry, such as a file removed during the listing, skips only that entry;
      // the iterator's own error ends the loop.
      std::error_code entry_error;
      if (!it->is_regular_file(entry_error)) continue;
      const std::uintmax_t size = it->file_size(entry_error);
      if (entry_error) continue;
      found.push_back({utf8(it->path().filename()), static_cast<std::uint64_t>(size)});
    }
    return found;
  }

  bool remove(const std::string& name) override {
    std::error_code error;
    return std::filesystem::remove(path_ / from_utf8(name), error);
  }

  bool make_if_missing() override {
    std::error_code error;
    if (std::filesystem::is_directory(path_, error)) return false;
    make_folder(path_);
    return true;
  }

  std::optional<DiskSpace> space() override { return disk_space(path_); }

 private:
  std::filesystem::path path_;
};

}  // namespace

std::unique_ptr<FileFolder> open_file_folder(const std::filesystem::path& path) {
  make_folder(path);
  return std::make_unique<DiskFolder>(path);
}

}  // namespace quorvant::platform
