#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/logging.h"

namespace quorvant::supervisor {

// The supervisor's lines in the daemon's log file. The file is opened for
// each line and closed at once, so the daemon (which holds it open while it
// runs) keeps rotating it as it does alone; the supervisor writes a few lines
// a run at most. Never throws: a line the file refuses is dropped.
class SupervisorLogFile final : public core::LineLog {
 public:
  SupervisorLogFile(std::filesystem::path path, std::string line_end)
      : path_(std::move(path)), line_end_(std::move(line_end)) {}

  void append_line(std::string_view line) override;

 private:
  std::filesystem::path path_;
  std::string line_end_;
};

}  // namespace quorvant::supervisor
