#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace quorvant::core {

enum class LogLevel { info, warning, error };

// The names of the daemon's two loggers.
inline constexpr std::string_view kDaemonLogger = "Plexaro-Daemon";
inline constexpr std::string_view kControlsLogger = "Plexaro-Controls";

// Where log lines go: the root handler of logging. Safe from any thread.
class LogSink {
 public:
  virtual ~LogSink() = default;
  // Writes one record as the line "LEVEL:logger:message".
  virtual void write(LogLevel level, std::string_view logger, std::string_view message) = 0;
  // Prints `line` to the console as it is, outside the loggers.
  virtual void print_line(std::string_view line) = 0;
};

// A second place whole log lines go (the log file). Safe from any thread;
// never throws.
class LineLog {
 public:
  virtual ~LineLog() = default;
  virtual void append_line(std::string_view line) = 0;
};

// The root handler: standard output, each line written whole and flushed at
// once, so service managers and log collectors read it live; each line is
// then copied to `copy` when one is given.
class StdoutLogSink final : public LogSink {
 public:
  explicit StdoutLogSink(LineLog* copy = nullptr) : copy_(copy) {}

  void write(LogLevel level, std::string_view logger, std::string_view message) override;
  void print_line(std::string_view line) override;

 private:
  std::mutex mutex_;
  LineLog* copy_;
};

// "INFO", "WARNING" or "ERROR".
std::string_view level_name(LogLevel level);

// A named logger writing through the root sink. Callers format their
// message first (fmt::format).
class Logger {
 public:
  Logger(LogSink& sink, std::string_view name) : sink_(&sink), name_(name) {}

  void info(std::string_view message) const { sink_->write(LogLevel::info, name_, message); }
  void warning(std::string_view message) const { sink_->write(LogLevel::warning, name_, message); }
  void error(std::string_view message) const { sink_->write(LogLevel::error, name_, message); }

  LogSink& sink() const { return *sink_; }

 private:
  LogSink* sink_;
  std::string name_;
};

}  // namespace quorvant::core
