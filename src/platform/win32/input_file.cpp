#include "platform/input_file.h"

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

[[noreturn]] void fail(const std::filesystem::path& path, const std::string& why) {
  throw std::runtime_error("cannot read " + shown(path) + ": " + why);
}

class Win32InputFile final : public InputFile {
 public:
  Win32InputFile(HANDLE file, std::uint64_t size) : file_(file), size_(size) {}
  ~Win32InputFile() override { CloseHandle(file_); }
  Win32InputFile(const Win32InputFile&) = delete;
  Win32InputFile& operator=(const Win32InputFile&) = delete;

  std::uint64_t size() const override { return size_; }

  bool read_at(std::uint64_t offset, std::span<std::byte> to) const override {
    while (!to.empty()) {
      OVERLAPPED at{};
      at.Offset = static_cast<DWORD>(offset);
      at.OffsetHigh = static_cast<DWORD>(offset >> 32);
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(to.size(), 1u << 30));
      DWORD got = 0;
      if (!ReadFile(file_, to.data(), want, &got, &at) || got == 0) return false;
      to = to.subspan(got);
      offset += got;
    }
    return true;
  }

 private:
  HANDLE file_;
  std::uint64_t size_;
};

}  // namespace

std::unique_ptr<InputFile> open_input_file(const std::filesystem::path& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      fail(path, "a directory");
    }
    fail(path, std::system_category().message(static_cast<int>(error)));
  }
  struct Closer {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
  };
  std::unique_ptr<void, Closer> guard(file);
  // A pipe or a console device would make ReadFile wait; only disk files are read.
  if (GetFileType(file) != FILE_TYPE_DISK) fail(path, "not a regular file");
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size) || size.QuadPart < 0) fail(path, "cannot learn its size");
  return std::make_unique<Win32InputFile>(guard.release(),
                                          static_cast<std::uint64_t>(size.QuadPart));
}

}  // namespace quorvant::platform
