#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "fake_clock.h"
#include "memory_file_folder.h"
#include "platform/input_file.h"
#include "recorded_session.h"
#include "recording/recorder.h"
#include "recording/recording_reader.h"
#include "recording_log_sink.h"

namespace quorvant::testing {

constexpr std::int64_t kSecond = 1'000'000'000;

// A recorder over the in-memory folder, the fake clock and a driven session.
struct RecorderRig {
  explicit RecorderRig(recording::RecorderOptions options = {}, bool started = true) {
    if (started) start(options);
  }

  // Starts the recorder (after the test has set up the folder's disk).
  void start(recording::RecorderOptions options = {}) {
    recorder = std::make_unique<recording::Recorder>(folder_.handle(), clock,
                                                     core::Logger(log, "Test"), options);
  }

  // The name of the file begun at frame `i`.
  static std::string name_at(int i) {
    return recording::recording_file_name(DrivenSession::time_of(i).wall_ns);
  }

  recording::FrameCapture frame(int i, std::int64_t extra_ns = 0) {
    recording::CaptureTime time = DrivenSession::time_of(i);
    time.monotonic_ns += extra_ns;
    time.wall_ns += extra_ns;
    return {time, session.frame(i), std::make_shared<const std::string>("{\"i\": 0}")};
  }

  // Waits (a bounded time) until `done` holds; the writer is a real thread.
  template <class Done>
  static bool wait_until(Done done) {
    for (int i = 0; i < 5000 && !done(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }

  recording::RecordingReader read(const std::string& name) {
    bytes = folder->bytes(name);
    return recording::RecordingReader(platform::memory_input_file(std::as_bytes(std::span(bytes))));
  }

  // Its monotonic time is the frames' capture time, as in the daemon.
  FakeClock clock{DrivenSession::kStartNs / 1e9};
  RecordingLogSink log;
  DrivenSession session;
  MemoryFileFolder folder_;
  MemoryFileFolder* folder = &folder_;
  std::unique_ptr<recording::Recorder> recorder;
  std::string bytes;
};

}  // namespace quorvant::testing
