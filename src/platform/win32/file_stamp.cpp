#include "platform/file_stamp.h"

#include <windows.h>

#include <memory>

namespace quorvant::platform {

namespace {

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// 100-nanosecond steps since 1601, as nanoseconds since 1970.
std::int64_t unix_nanoseconds(LARGE_INTEGER time) {
  constexpr std::int64_t kStepsFrom1601To1970 = 116'444'736'000'000'000;
  return (time.QuadPart - kStepsFrom1601To1970) * 100;
}

}  // namespace

FileStamp file_stamp(const std::filesystem::path& path) {
  FileStamp stamp;
  // Opened for its attributes only, beside any writer; a folder opens too
  // (backup semantics) and is told apart below.
  UniqueHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    file.release();
    const DWORD error = GetLastError();
    stamp.kind = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                     ? FileStamp::Kind::missing
                     : FileStamp::Kind::other;
    return stamp;
  }
  BY_HANDLE_FILE_INFORMATION identity{};
  FILE_BASIC_INFO times{};
  if (GetFileType(file.get()) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(file.get(), &identity) ||
      (identity.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      !GetFileInformationByHandleEx(file.get(), FileBasicInfo, &times, sizeof times)) {
    stamp.kind = FileStamp::Kind::other;
    return stamp;
  }
  stamp.kind = FileStamp::Kind::regular;
  stamp.device = identity.dwVolumeSerialNumber;
  stamp.file = (std::uint64_t{identity.nFileIndexHigh} << 32) | identity.nFileIndexLow;
  stamp.size = static_cast<std::int64_t>((std::uint64_t{identity.nFileSizeHigh} << 32) |
                                         identity.nFileSizeLow);
  stamp.change_ns = unix_nanoseconds(times.ChangeTime);
  stamp.write_ns = unix_nanoseconds(times.LastWriteTime);
  return stamp;
}

}  // namespace quorvant::platform
