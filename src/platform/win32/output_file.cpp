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

[[noreturn]] void throw_error(const std::string& what, DWORD error) {
  const std::string text = what + ": " + std::system_category().message(static_cast<int>(error));
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) throw DiskFullError(text);
  throw std::runtime_error(text);
}

class Win32OutputFile final : public OutputFile {
 public:
  Win32OutputFile(HANDLE file, std::filesystem::path path) : file_(file), path_(std::move(path)) {}
  ~Win32OutputFile() override { CloseHandle(file_); }
  Win32OutputFile(const Win32OutputFile&) = delete;
  Win32OutputFile& operator=(const Win32OutputFile&) = delete;

  void write(std::span<const std::byte> bytes) override {
    const std::size_t size = bytes.size();
    while (!bytes.empty()) {
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
      DWORD written = 0;
      if (!WriteFile(file_, bytes.data(), want, &written, nullptr) || written == 0) {
        DWORD error = GetLastError();
        if (error == ERROR_SUCCESS) error = ERROR_DISK_FULL;  // nothing taken: no room
        take_back();
        fail("write", error);
      }
      bytes = bytes.subspan(written);
    }
    size_ += size;
  }

  void sync() override {
    if (!FlushFileBuffers(file_)) fail("sync", GetLastError());
  }

  bool unlinked() const override {
    FILE_STANDARD_INFO info{};
    if (!GetFileInformationByHandleEx(file_, FileStandardInfo, &info, sizeof info)) return false;
    return info.DeletePending || info.NumberOfLinks == 0;
  }

 private:
  // Cuts off what a failed write left, so the next one starts where it did.
  void take_back() {
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(size_);
    if (SetFilePointerEx(file_, at, nullptr, FILE_BEGIN)) SetEndOfFile(file_);
  }

  [[noreturn]] void fail(const char* what, DWORD error) const {
    throw_error(std::string("cannot ") + what + " " + shown(path_), error);
  }

  HANDLE file_;
  std::filesystem::path path_;
  std::uint64_t size_ = 0;  // bytes of whole writes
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
    throw_error("cannot create " + shown(path), error);
  }
  return std::make_unique<Win32OutputFile>(file, path);
}

}  // namespace quorvant::platform
