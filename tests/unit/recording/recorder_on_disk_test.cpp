// A recording's file or folder removed on a real disk while it is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "fake_clock.h"
#include "platform/input_file.h"
#include "recorded_session.h"
#include "recording/recorder.h"
#include "recording/recording_reader.h"
#include "recording_log_sink.h"
#include "temp_dir.h"
#include "under_wine.h"

using namespace quorvant;
using namespace quorvant::recording;
using namespace quorvant::testing;

namespace {

std::string name_at(int i) {
  return recording_file_name(DrivenSession::time_of(i).wall_ns);
}

// The same course as over the in-memory folder, on real files: the file begun at frame 0 is
// removed after frame 29, and the check at frame 40 begins another.
TEST(RecorderOnDisk, GoesOnInANewFileWhenItsFileOrFolderIsRemoved) {
  if (under_wine()) {
    GTEST_SKIP() << "Wine removes a file that is open only once it is closed, and tells no "
                    "one it will (its standard information never says delete pending)";
  }
  struct Case {
    const char* what;
    // Takes the folder's path, and runs between two calls of record(), each of which ends with a
    // drain, so no handed-over frame is still waiting when the file goes.
    std::function<void(const std::filesystem::path& folder)> mishap;
  };
  const Case cases[] = {
      {"file", [](const auto& folder) { std::filesystem::remove(folder / name_at(0)); }},
#ifndef _WIN32
      // Windows keeps a folder whose file is open.
      {"folder", [](const auto& folder) { std::filesystem::remove_all(folder); }},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new directory for each case, so that files of one case cannot show up in the listing of
    // the next.
    TempDir dir;
    const auto folder = dir.path() / "rec";
    FakeClock clock{DrivenSession::kStartNs / 1e9};
    RecordingLogSink log;
    DrivenSession session;
    auto recorder = std::make_unique<Recorder>(platform::open_file_folder(folder), clock,
                                               core::Logger(log, "Test"));
    // Hands over the frames from `from` up to but not including `to`. The drain at every twentieth
    // frame keeps the queue short, and the last one lets the writer catch up before the caller
    // goes on.
    const auto record = [&](int from, int to) {
      for (int i = from; i < to; ++i) {
        recorder->record_frame({DrivenSession::time_of(i), session.frame(i),
                                std::make_shared<const std::string>("{}")});
        if (i % 20 == 19) recorder->drain();
      }
      recorder->drain();
    };
    record(0, 30);
    c.mishap(folder);
    record(30, 100);
    // Destroyed before the folder is listed, so the recording is finished and nothing writes to it
    // while it is read.
    recorder.reset();
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    // Noticed at the check of frame 40, a second after the one of frame 20.
    EXPECT_EQ(names, std::vector<std::string>{name_at(40)});
    RecordingReader reader(platform::open_input_file(folder / name_at(40)));
    Record read;
    int frames = 0;
    while (reader.next(read)) frames += read.kind == RecordKind::frame;
    // Frames 40 to 99 are 60; frames 30 to 39 went into the removed file.
    EXPECT_EQ(frames, 60);
    // Told once, although more checks follow the one that found it.
    EXPECT_EQ(log.count("was removed while it was written"), 1u);
  }
}

}  // namespace
