#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>

#include "core/logging.h"

namespace quorvant::core {

// When the log file is rotated and how many files are kept (the current one
// included): "daemon.log", then "daemon.log.1" (the newest old one) and on.
struct LogRotation {
  std::uintmax_t max_bytes = 10 * 1024 * 1024;
  int kept_files = 5;
};

// The log file: each line appended whole and flushed at once; before a line
// would take the file past `max_bytes`, the file moves to "<name>.1" (the
// older ones one number up, the oldest dropped) and a new one starts. Safe
// from any thread.
class RotatingLogFile final : public LineLog {
 public:
  // Opens `path` for appending, creating it and its folders. Throws
  // std::runtime_error when it cannot.
  RotatingLogFile(std::filesystem::path path, std::string line_end, LogRotation limits = {});

  // Never throws: a line the system refuses is dropped, and a rotation that
  // fails (a reader holds the file) leaves the lines in the current file.
  void append_line(std::string_view line) override;

  const std::filesystem::path& path() const { return path_; }

 private:
  void open(std::ios::openmode mode);
  void rotate();
  std::filesystem::path numbered(int number) const;

  std::mutex mutex_;
  std::filesystem::path path_;
  std::string line_end_;
  LogRotation limits_;
  std::ofstream out_;
  std::uintmax_t size_ = 0;
};

}  // namespace quorvant::core
