#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "controls/simulator_window.h"
#include "event_trace.h"
#include "fake_clock.h"
#include "fake_window_service.h"
#include "recording_input.h"
#include "recording_log_sink.h"

// A desktop of fakes that share one trace: window calls, input and sleeps
// appear in the order they happened.
struct DesktopRig {
  quorvant::testing::EventTrace trace;
  quorvant::testing::FakeClock clock{1'700'000'000.0, &trace};
  quorvant::testing::FakeWindowService windows{&trace};
  quorvant::testing::RecordingInput input{trace};
  quorvant::testing::RecordingLogSink sink;
  quorvant::controls::SimulatorWindow window{
      windows, input, clock, quorvant::core::Logger(sink, quorvant::core::kControlsLogger)};

  quorvant::platform::WindowHandle add_simulator(quorvant::platform::ScreenRect rect = {10, 0, 1001,
                                                                                        600},
                                                 bool visible = true) {
    return windows.add_window(std::string(quorvant::controls::kSimulatorWindowTitle), rect,
                              visible);
  }
};

using Events = std::vector<std::string>;

inline Events concat(std::initializer_list<Events> parts) {
  Events all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// One focus attempt on the simulator window, with or without the second try.
inline Events focus_events(bool retry = false) {
  const std::string title(quorvant::controls::kSimulatorWindowTitle);
  Events events = {"down:alt", "up:alt", "show:" + title, "foreground:" + title, "sleep:0.3"};
  if (retry)
    events.insert(events.end(), {"down:alt", "up:alt", "foreground:" + title, "sleep:0.3"});
  return events;
}

inline Events click_events(int x, int y, const std::string& pause) {
  return {"move:" + std::to_string(x) + "," + std::to_string(y), "click", "sleep:" + pause};
}

// The upward sweep: offsets 220 down to 85 below the top edge.
inline Events sweep_events(int cx, int top) {
  Events events;
  for (int offset : {220, 205, 190, 175, 160, 145, 130, 115, 100, 85}) {
    events = concat({events, click_events(cx, top + offset, "0.03")});
  }
  return events;
}

// One click cycle on the drive button, without the pause after it.
inline Events cycle_events(int cx, int top) {
  Events events;
  for (int offset : {95, 105, 115, 125})
    events = concat({events, click_events(cx, top + offset, "0.05")});
  return events;
}
