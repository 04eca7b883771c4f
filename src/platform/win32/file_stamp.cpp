#include "platform/file_stamp.h"

#include <system_error>

// Size and last write time: an edit in place or a replacement changes the
// last write time.
std::optional<FileStamp> file_stamp(const std::filesystem::path& path) {
  std::error_code error;
  const auto modified = std::filesystem::last_write_time(path, error);
  if (error == std::errc::no_such_file_or_directory) return FileStamp{};
  if (error) return std::nullopt;
  const std::uintmax_t size =
      std::filesystem::is_regular_file(path, error) ? std::filesystem::file_size(path, error) : 0;
  if (error) return std::nullopt;
  return FileStamp{
      .present = true,
      .size = static_cast<std::uint64_t>(size),
      .modified = static_cast<std::int64_t>(modified.time_since_epoch().count()),
  };
}
