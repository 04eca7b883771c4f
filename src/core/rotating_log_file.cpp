/*
 * Appends lines to a file and keeps its length in memory, so deciding on a rotation needs no query
 * to the system. append_line holds the mutex through the size check, the rotation and the write;
 * rotate() and open() take no lock themselves and rely on that.
 */
#include "core/rotating_log_file.h"

#include <stdexcept>
#include <system_error>

namespace quorvant::core {

namespace fs = std::filesystem;

RotatingLogFile::RotatingLogFile(fs::path path, std::string line_end, LogRotation limits)
    : path_(std::move(path)), line_end_(std::move(line_end)), limits_(limits) {
  std::error_code error;
  if (path_.has_parent_path()) fs::create_directories(path_.parent_path(), error);
  open(std::ios::app);
  if (!out_) {
    const std::u8string name = path_.u8string();
    throw std::runtime_error("cannot open the log file " + std::string(name.begin(), name.end()));
  }
  const auto size = fs::file_size(path_, error);
  size_ = error ? 0 : size;
}

void RotatingLogFile::append_line(std::string_view line) {
  std::string whole(line);
  whole += line_end_;
  std::lock_guard lock(mutex_);
  // An empty file takes even a line longer than the limit. With a limit of 100 and 90 bytes
  // written, 10 more fit and 11 rotate.
  if (size_ > 0 && size_ + whole.size() > limits_.max_bytes) rotate();
  if (!out_.is_open()) return;
  out_.write(whole.data(), static_cast<std::streamsize>(whole.size()));
  out_.flush();
  if (out_) {
    size_ += whole.size();
  } else {
    out_.clear();  // a full disk today may have room tomorrow
  }
}

void RotatingLogFile::open(std::ios::openmode mode) {
  out_.open(path_, std::ios::binary | std::ios::out | mode);
}

void RotatingLogFile::rotate() {
  out_.close();
  std::error_code error;
  if (limits_.kept_files <= 1) {
    open(std::ios::trunc);
    size_ = 0;
    return;
  }
  // Works from the highest number down so no file lands on one still to be moved: with 5 kept, .4
  // goes, then .3 becomes .4, .2 becomes .3 and .1 becomes .2.
  fs::remove(numbered(limits_.kept_files - 1), error);
  for (int number = limits_.kept_files - 2; number >= 1; --number) {
    if (fs::exists(numbered(number), error))
      fs::rename(numbered(number), numbered(number + 1), error);
  }
  fs::rename(path_, numbered(1), error);
  if (error) {
    open(std::ios::app);  // the file could not move: it grows on, and is tried again later
    // Counting from zero puts the next try about max_bytes away.
    size_ = 0;
    return;
  }
  open(std::ios::trunc);
  size_ = 0;
}

fs::path RotatingLogFile::numbered(int number) const {
  fs::path name = path_;
  name += "." + std::to_string(number);
  return name;
}

}  // namespace quorvant::core
