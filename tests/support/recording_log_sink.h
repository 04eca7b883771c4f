/*
 * Collects log and console lines in one list, in order of arrival, behind a mutex that the readers
 * take too.
 */
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/logging.h"

namespace quorvant::testing {

// Keeps every log line as "LEVEL:logger:message" and every console line as is.
class RecordingLogSink final : public core::LogSink {
 public:
  void write(core::LogLevel level, std::string_view logger, std::string_view message) override {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::string(core::level_name(level)) + ":" + std::string(logger) + ":" +
                     std::string(message));
  }
  void print_line(std::string_view line) override {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
  }
  // Returns a copy, so the caller can go through it while other threads keep logging.
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // Lines that contain `text`.
  std::size_t count(std::string_view text) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    // The comparison adds 1 or 0, so a line counts once however often it holds the text; an empty
    // text matches every line.
    for (const auto& line : lines_) n += line.find(text) != std::string::npos;
    return n;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace quorvant::testing
