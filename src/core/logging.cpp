/*
 * Formats a record, counts it by level and prints its line to standard output, then to the
 * optional second log; a line given straight to print_line is printed but not counted.
 */
#include "core/logging.h"

#include <cstdio>

#include "core/metrics.h"

namespace quorvant::core {

std::string_view level_name(LogLevel level) {
  switch (level) {
    case LogLevel::info:
      return "INFO";
    case LogLevel::warning:
      return "WARNING";
    case LogLevel::error:
      return "ERROR";
  }
  return "INFO";
}

void StdoutLogSink::write(LogLevel level, std::string_view logger, std::string_view message) {
  metrics().log_lines[level].add();
  std::string line;
  line.reserve(logger.size() + message.size() + 12);
  line.append(level_name(level)).append(":").append(logger).append(":").append(message);
  print_line(line);
}

void StdoutLogSink::print_line(std::string_view line) {
  std::string whole(line);
  whole += '\n';
  // Held through the copy too, so both outputs get the lines in the same order.
  std::lock_guard lock(mutex_);
  std::fwrite(whole.data(), 1, whole.size(), stdout);
  std::fflush(stdout);
  if (copy_ != nullptr) copy_->append_line(line);
}

}  // namespace quorvant::core
