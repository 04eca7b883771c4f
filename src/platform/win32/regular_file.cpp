#include "platform/regular_file.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace quorvant::platform {

namespace {

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// The path as UTF-8 (string() would use the ANSI code page, and may throw).
std::string shown(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

[[noreturn]] void fail(const std::filesystem::path& path, const std::string& why) {
  throw std::runtime_error("cannot read " + shown(path) + ": " + why);
}

std::string system_message(DWORD error) {
  return std::system_category().message(static_cast<int>(error));
}

// Opened for reading alongside a writer that may replace or delete it.
HANDLE open_for_reading(const std::filesystem::path& path) {
  return CreateFileW(path.c_str(), GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool names_a_directory(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

std::optional<std::string> read_regular_file(const std::filesystem::path& path,
                                             std::size_t max_size) {
  UniqueHandle file(open_for_reading(path));
  if (file.get() == INVALID_HANDLE_VALUE) {
    file.release();
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
    if (names_a_directory(path)) fail(path, "a directory");
    fail(path, system_message(error));
  }
  // A pipe or a console device would make ReadFile wait; only disk files are read.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) fail(path, "not a regular file");
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) fail(path, system_message(GetLastError()));
  const auto stated = static_cast<std::size_t>(size.QuadPart);
  const std::string too_large = "larger than " + std::to_string(max_size) + " bytes";
  if (size.QuadPart < 0 || stated > max_size) fail(path, too_large);
  // One byte more than allowed, so a file that grew since it was sized is caught.
  std::string data(stated + 1, '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == data.size()) {
      if (data.size() > max_size) fail(path, too_large);
      data.resize(std::min(data.size() * 2, max_size + 1));
    }
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size() - filled, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(file.get(), data.data() + filled, want, &got, nullptr)) {
      fail(path, system_message(GetLastError()));
    }
    if (got == 0) break;
    filled += got;
  }
  data.resize(filled);
  return data;
}

}  // namespace quorvant::platform
