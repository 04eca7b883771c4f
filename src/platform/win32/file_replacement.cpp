#include "platform/file_replacement.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

namespace quorvant::platform {

namespace fs = std::filesystem;

namespace {

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// The path as UTF-8 (string() would use the ANSI code page, and may throw).
std::string shown(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

[[noreturn]] void fail(const std::string& step, const fs::path& path, DWORD error) {
  throw std::runtime_error("cannot " + step + " " + shown(path) + ": " +
                           std::system_category().message(static_cast<int>(error)));
}

bool write_all(HANDLE file, std::string_view content) {
  while (!content.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, content.data(), chunk, &written, nullptr) || written == 0) return false;
    content.remove_prefix(written);
  }
  return true;
}

}  // namespace

// The access list comes from the folder: the daemon's config folder is in the
// user's own profile, so an owner_only file needs nothing more here.
void replace_file(const fs::path& target, const fs::path& temporary, std::string_view content,
                  FileReaders /*readers*/) {
  DeleteFileW(temporary.c_str());  // a stale one from a crash; anything else makes the create fail
  UniqueHandle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    file.release();
    fail("create", temporary, GetLastError());
  }
  const auto remove_and_fail = [&](const std::string& step, const fs::path& path, DWORD error) {
    file.reset();
    DeleteFileW(temporary.c_str());
    fail(step, path, error);
  };
  if (!write_all(file.get(), content)) remove_and_fail("write", temporary, GetLastError());
  if (!FlushFileBuffers(file.get())) remove_and_fail("flush", temporary, GetLastError());
  file.reset();
  if (!MoveFileExW(temporary.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    remove_and_fail("replace", target, GetLastError());
  }
}

}  // namespace quorvant::platform
