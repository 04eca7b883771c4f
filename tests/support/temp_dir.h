#pragma once

#include <filesystem>
#include <string>

namespace quorvant::testing {

// A fresh directory under the system's temp folder, removed with its contents
// when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes `content` to `relative` (parents created) and returns its path.
  std::filesystem::path write(const std::filesystem::path& relative,
                              const std::string& content) const;
  // The whole content of `relative`.
  std::string read(const std::filesystem::path& relative) const;

 private:
  std::filesystem::path path_;
};

}  // namespace quorvant::testing
