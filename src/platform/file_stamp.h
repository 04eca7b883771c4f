#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace quorvant::platform {

// What a file's metadata says of its contents, from one look at the path
// (links followed), without opening it where the system allows. The change
// time is set by the system at every change of the file (its bytes, its
// size, its times, its links), never to a value a user names, so a stamp
// that compares equal to an earlier one means an unchanged file, once the
// earlier one is settled (see kFileStampSettle).
struct FileStamp {
  enum class Kind { missing, regular, other };  // other: a folder, a FIFO, unreadable...
  Kind kind = Kind::missing;
  std::uint64_t device = 0;  // which file: device and inode, or volume and file index
  std::uint64_t file = 0;
  std::int64_t size = 0;
  std::int64_t change_ns = 0;  // since the epoch
  std::int64_t write_ns = 0;

  bool operator==(const FileStamp&) const = default;
};

// The system keeps file times at the grain of its clock tick (milliseconds),
// so two changes within one tick may leave the same change time: a stamp is
// trusted only once this long has passed since its change time.
inline constexpr std::chrono::seconds kFileStampSettle{1};

FileStamp file_stamp(const std::filesystem::path& path);

// True when `stamp` changed at least `settle` before `now`.
inline bool settled(const FileStamp& stamp, std::chrono::system_clock::time_point now,
                    std::chrono::nanoseconds settle = kFileStampSettle) {
  const auto since_epoch =
      std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch());
  return since_epoch.count() - stamp.change_ns >= settle.count();
}

}  // namespace quorvant::platform
