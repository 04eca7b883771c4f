/*
 * Makes a uniquely named directory, reads and writes files below it, and deletes the tree at the
 * end.
 */
#include "temp_dir.h"

#include <atomic>
#include <fstream>
#include <random>

#include "file_text.h"

namespace quorvant::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  std::random_device random;
  for (;;) {
    path_ = fs::temp_directory_path() /
            ("quorvant-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
    // create_directory returns false when the directory already exists, so the loop tries another
    // name; other failures throw.
    if (fs::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ignored);
}

fs::path TempDir::write(const fs::path& relative, const std::string& content) const {
  const fs::path file = path_ / relative;
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
  return file;
}

std::string TempDir::read(const fs::path& relative) const {
  return read_file(path_ / relative);
}

}  // namespace quorvant::testing
