#include "platform/output_file.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <system_error>

namespace quorvant::platform {

namespace {

std::string shown(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

class Win32OutputFile final : public OutputFile {
 public:
  Win32OutputFile(HANDLE file, std::filesystem::path path) : file_(file), path_(std::move(path)) {}
  ~Win32OutputFile() override { CloseHandle(file_); }
  Win32OutputFile(const Win32OutputFile&) = delete;
  Win32OutputFile& operator=(const Win32OutputFile&) = delete;

  void write(std::span<const std::byte> bytes) override {
    while (!bytes.empty()) {
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
      DWORD written = 0;
      if (!WriteFile(file_, bytes.data(), want, &written, nullptr) || written == 0) fail("write");
      bytes = bytes.subspan(written);
    }
  }

  void sync() override {
    if (!FlushFileBuffers(file_)) fail("sync");
  }

 private:
  [[noreturn]] void fail(const char* what) const {
    const auto error = static_cast<int>(GetLastError());
    throw std::runtime_error(std::string("cannot ") + what + " " + shown(path_) + ": " +
                             std::system_category().message(error));
  }

  HANDLE file_;
  std::filesystem::path path_;
};

}  // namespace

std::unique_ptr<OutputFile> create_new_file(const std::filesystem::path& path) {
  // Readers may look at a recording while it is written, and the keep limit
  // may remove an old one that a reader holds.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                            nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return nullptr;
    throw std::runtime_error("cannot create " + shown(path) + ": " +
                             std::system_category().message(static_cast<int>(error)));
  }
  return std::make_unique<Win32OutputFile>(file, path);
}

}  // namespace quorvant::platform
