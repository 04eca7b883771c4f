#include "platform/file_stamp.h"

#include <windows.h>

namespace quorvant::platform {

namespace {

// FILETIME counts 100-nanosecond ticks.
constexpr std::int64_t kSettleTime = 2 * 10'000'000;

std::int64_t ticks(const FILETIME& time) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                   time.dwLowDateTime);
}

bool settled(std::int64_t modified) {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  return ticks(now) - modified >= kSettleTime;
}

}  // namespace

// Size, and the last write and creation times at the file system's full
// resolution (the C runtime's stat has whole seconds only): an edit in place
// or a replacement changes them.
std::optional<FileStamp> file_stamp(const std::filesystem::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return FileStamp{};
    return std::nullopt;
  }
  const bool directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const std::int64_t modified = ticks(data.ftLastWriteTime);
  return FileStamp{
      .present = true,
      .identity = static_cast<std::uint64_t>(ticks(data.ftCreationTime)),
      .size = directory
                  ? 0
                  : (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow,
      .modified = modified,
      .settled = settled(modified),
  };
}

}  // namespace quorvant::platform
