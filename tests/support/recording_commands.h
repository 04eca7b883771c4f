#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/hardware_commands.h"
#include "event_trace.h"

namespace quorvant::testing {

// Records hardware commands as "command:{name}" in the trace; `on_execute`
// lets a test play what the command does to the world.
class RecordingCommands final : public core::HardwareCommands {
 public:
  explicit RecordingCommands(EventTrace* trace = nullptr) : trace_(trace) {}

  void execute(const std::string& command, const Json& limits = nullptr) override {
    if (trace_ != nullptr) trace_->add("command:" + command);
    {
      std::lock_guard lock(mutex_);
      executed_.push_back({command, limits});
    }
    if (on_execute) on_execute(command, limits);
  }

  std::vector<std::pair<std::string, Json>> executed() const {
    std::lock_guard lock(mutex_);
    return executed_;
  }

  std::function<void(const std::string&, const Json&)> on_execute;

 private:
  EventTrace* trace_;
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, Json>> executed_;
};

}  // namespace quorvant::testing
