#pragma once

#include <string>

#include "core/logging.h"
#include "event_trace.h"

namespace quorvant::testing {

// Writes every log line as "LEVEL:logger:message" into an EventTrace, so log
// lines interleave with the other events of a test as they happened.
class TracingLogSink final : public core::LogSink {
 public:
  explicit TracingLogSink(EventTrace& trace) : trace_(trace) {}
  void write(core::LogLevel level, std::string_view logger, std::string_view message) override {
    trace_.add(std::string(core::level_name(level)) + ":" + std::string(logger) + ":" +
               std::string(message));
  }
  void print_line(std::string_view line) override { trace_.add(std::string(line)); }

 private:
  EventTrace& trace_;
};

}  // namespace quorvant::testing
