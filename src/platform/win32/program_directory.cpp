#include <windows.h>

#include <string>
#include <system_error>

#include "platform/paths.h"

namespace quorvant::platform {

std::filesystem::path program_directory() {
  const std::filesystem::path file = program_file();
  if (file.empty()) {
    std::error_code error;
    return std::filesystem::current_path(error);
  }
  return file.parent_path();
}

std::filesystem::path program_file() {
  // The module's path as UTF-16, so a folder name outside the ANSI code page
  // survives; grown until the name fits.
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return {};
    if (length < name.size()) {
      name.resize(length);
      return std::filesystem::path(name);
    }
    name.resize(name.size() * 2);
  }
}

}  // namespace quorvant::platform
