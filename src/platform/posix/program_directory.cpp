/*
 * Locates the running program through its /proc link; if that cannot be read, the folder becomes
 * the working directory and the file the link's own path.
 */
#include <system_error>

#include "platform/paths.h"

namespace quorvant::platform {

std::filesystem::path program_directory() {
  std::error_code error;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::filesystem::current_path(error);
  return exe.parent_path();
}

std::filesystem::path program_file() {
  std::error_code error;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path("/proc/self/exe") : exe;
}

}  // namespace quorvant::platform
