#pragma once

#include <set>
#include <string>

#include "event_trace.h"
#include "platform/input_synthesizer.h"
#include "platform/window_service.h"

namespace quorvant::testing {

// Records input as "down:{key}", "up:{key}", "move:{x},{y}" and "click" in
// the trace. Keys in `failing_keys` throw PlatformError on key down (and on
// key up when `fail_key_up` is set), after being recorded.
class RecordingInput final : public platform::InputSynthesizer {
 public:
  explicit RecordingInput(EventTrace& trace) : trace_(trace) {}

  std::set<std::string, std::less<>> failing_keys;
  bool fail_key_up = false;
  bool fail_pointer = false;

  void key_down(std::string_view key) override {
    trace_.add("down:" + std::string(key));
    if (failing_keys.count(key)) throw platform::PlatformError("unknown key " + std::string(key));
  }
  void key_up(std::string_view key) override {
    trace_.add("up:" + std::string(key));
    if (fail_key_up && failing_keys.count(key))
      throw platform::PlatformError("unknown key " + std::string(key));
  }
  void move_pointer(int x, int y) override {
    trace_.add("move:" + std::to_string(x) + "," + std::to_string(y));
    if (fail_pointer) throw platform::PlatformError("pointer refused");
  }
  void left_click() override {
    trace_.add("click");
    if (fail_pointer) throw platform::PlatformError("pointer refused");
  }

 private:
  EventTrace& trace_;
};

}  // namespace quorvant::testing
