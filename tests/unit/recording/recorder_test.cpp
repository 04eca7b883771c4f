/*
 * Drives a recorder over the in-memory folder through its naming, rolling, dropping, failing and
 * removing, and reads the results back as recordings. Frames handed to record_frame() are written
 * by a thread of the recorder's own, so a test calls drain() before it looks at the folder or
 * changes how the disk behaves, and destroys the recorder where it needs the file finished. Time
 * comes from two places, the fake clock and the frames' own capture times; where a pause has to
 * run out, a test moves both by the same amount.
 */
#include "recording/recorder.h"

#include <gtest/gtest.h>

#include <chrono>

#include "recorder_rig.h"

using namespace quorvant;
using namespace quorvant::recording;
using namespace quorvant::testing;

namespace {

TEST(RecordingFileName, IsTheUtcStartWithASuffixForLaterTries) {
  // A fraction of a second is cut off, not rounded: 999,999,999 ns past 04:26:40 still gives
  // 042640. The first try has no suffix, later ones carry their number, and the last case falls on
  // a leap day.
  struct Case {
    std::int64_t wall_ns;
    int attempt;
    const char* name;
  };
  const Case cases[] = {
      {0, 1, "19700101-000000.qrec"},
      {1'798'000'000'999'999'999, 1, "20261223-042640.qrec"},
      {1'798'000'000'000'000'000, 2, "20261223-042640-2.qrec"},
      {951'782'400'000'000'000, 12, "20000229-000000-12.qrec"},
  };
  for (const Case& c : cases) EXPECT_EQ(recording_file_name(c.wall_ns, c.attempt), c.name);
}

TEST(Recorder, NeverOverwritesAFileOfTheSameName) {
  RecorderRig rig;
  const std::string first = recording_file_name(DrivenSession::time_of(0).wall_ns);
  // Takes the name the recorder would choose for frame 0, so its first try finds a file there and
  // its second, with -2, makes a new one.
  rig.folder->put(first, 10);
  rig.recorder->record_frame(rig.frame(0));
  rig.recorder->drain();
  rig.recorder.reset();
  EXPECT_EQ(rig.folder->bytes(first), std::string(10, 'x'));
  const std::string second = recording_file_name(DrivenSession::time_of(0).wall_ns, 2);
  EXPECT_EQ(rig.read(second).chunks().size(), 1u);
}

TEST(Recorder, RollsEveryHourAndAtATableChange) {
  RecorderOptions options;
  // Two seconds stand in for the hour: frame 40 comes two seconds after frame 0 and begins the
  // second file.
  options.roll_ns = 2 * kSecond;
  RecorderRig rig(options);
  for (int i = 0; i < 60; ++i) rig.recorder->record_frame(rig.frame(i));  // 3 s
  rig.recorder->drain();
  // Another variable table: a new file at once.
  DrivenSession other;
  other.new_session_info("WeekendInfo: other\n");
  FrameCapture changed = rig.frame(60);
  // The captures share their layout through a pointer, so it is copied before the change; the
  // earlier frames keep theirs, and just this frame differs.
  auto layout = std::make_shared<platform::TelemetryLayoutBytes>(*changed.capture.layout);
  layout->tick_rate = 30;
  changed.capture.layout = layout;
  rig.recorder->record_frame(changed);
  rig.recorder.reset();
  const auto names = rig.folder->names();
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], recording_file_name(DrivenSession::time_of(0).wall_ns));
  EXPECT_EQ(names[1], recording_file_name(DrivenSession::time_of(40).wall_ns));
  RecordingReader last = rig.read(names[2]);
  EXPECT_EQ(last.header().layout.tick_rate, 30);
  // Each file starts with the session info and the state in force.
  Record record;
  // Files are removed and read one by one, so each has to make sense without the one before it,
  // even where the session info and state did not change at the roll.
  for (const auto& name : names) {
    RecordingReader reader = rig.read(name);
    ASSERT_TRUE(reader.next(record));
    EXPECT_EQ(record.kind, RecordKind::session_info) << name;
    ASSERT_TRUE(reader.next(record));
    EXPECT_EQ(record.kind, RecordKind::frame) << name;
    ASSERT_TRUE(reader.next(record));
    EXPECT_EQ(record.kind, RecordKind::state) << name;
  }
}

TEST(Recorder, DropsAndCountsFramesWhileTheDiskStalls) {
  RecorderOptions options;
  options.queue_frames = 4;
  RecorderRig rig(options);
  rig.recorder->record_frame(rig.frame(0));
  rig.recorder->drain();
  rig.folder->stall();
  // Past the first chunk, so the writer writes (and waits) at the next frame.
  rig.recorder->record_frame(rig.frame(25));
  // Waits until the writer holds frame 25 in a blocked write. Were it still in the queue, it would
  // take one of the four places and change the number dropped below.
  ASSERT_TRUE(RecorderRig::wait_until([&] { return rig.folder->stalled_writes() > 0; }));
  const auto before = std::chrono::steady_clock::now();
  for (int i = 26; i < 46; ++i) rig.recorder->record_frame(rig.frame(i));
  // Handing over never waited for the stalled disk.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
  // Of the 20 frames 26 to 45, the first four fill the queue and the other 16 are dropped.
  EXPECT_EQ(rig.recorder->dropped(), 16u);
  // The first drop is told at once, so its count is 1; the 15 that follow wait for the next
  // warning.
  EXPECT_EQ(rig.log.count("WARNING:Test:Recording: 1 frame dropped in the last minute"), 1u);

  // One warning a minute, with the count since the last.
  rig.clock.advance(30);
  rig.recorder->record_frame(rig.frame(46));
  EXPECT_EQ(rig.log.count("dropped in the last minute"), 1u);
  rig.clock.advance(31);
  rig.recorder->record_frame(rig.frame(47));
  // The 15 untold drops and frames 46 and 47 make 17.
  EXPECT_EQ(rig.log.count("Recording: 17 frames dropped in the last minute"), 1u);

  rig.folder->release();
  rig.recorder->drain();
  rig.recorder->record_frame(rig.frame(48));
  rig.recorder.reset();
  RecordingReader reader = rig.read(rig.folder->names()[0]);
  Record record;
  std::uint64_t marked = 0;
  int frames = 0;
  while (reader.next(record)) {
    if (record.kind == RecordKind::marker && record.marker == MarkerKind::frames_dropped) {
      marked += record.count;
    }
    frames += record.kind == RecordKind::frame;
  }
  // All the drops are in the file: 16, then frames 46 and 47.
  EXPECT_EQ(marked, 18u);
  // Comes to 7: frame 0, frame 25, the queued 26 to 29, and frame 48. Of the 49 numbers up to 48,
  // 18 were dropped and 24, from 1 to 24, were never handed over.
  EXPECT_EQ(frames, 49 - 18 - 25 + 1);
}

TEST(Recorder, AFailingDiskIsLoggedOnceAndRecordingResumesAMinuteLater) {
  RecorderRig rig;
  rig.recorder->record_frame(rig.frame(0));
  rig.recorder->drain();
  rig.folder->fail_writes(true);
  rig.recorder->record_frame(rig.frame(25));  // closes the first chunk: fails
  rig.recorder->drain();
  EXPECT_EQ(rig.log.count("ERROR:Test:Recording: cannot write"), 1u);
  EXPECT_TRUE(rig.folder->names().empty());  // a header alone is no recording
  rig.folder->fail_writes(false);
  rig.folder->fail_creates(true);
  rig.recorder->record_frame(rig.frame(26));
  rig.recorder->drain();
  EXPECT_TRUE(rig.folder->names().empty());  // paused
  rig.clock.advance(61);
  // The frame's time moves with the clock, so the pause is over by either one.
  rig.recorder->record_frame(rig.frame(27, 61 * kSecond));  // tried again: fails
  rig.recorder->drain();
  EXPECT_EQ(rig.log.count("ERROR:"), 1u);  // the failure goes on: nothing new to tell
  rig.folder->fail_creates(false);
  rig.clock.advance(61);
  rig.recorder->record_frame(rig.frame(28, 122 * kSecond));
  rig.recorder->drain();
  EXPECT_EQ(rig.log.count("INFO:Test:Recording: resumed in"), 1u);
  // The failed write at frame 25 and the failed create at frame 27. Frame 26 came within the
  // pause; had it been tried, there would be three.
  EXPECT_EQ(rig.recorder->counts().write_failures.load(), 2u);
  rig.recorder.reset();
  const auto names = rig.folder->names();
  ASSERT_EQ(names.size(), 1u);
  RecordingReader reader = rig.read(names[0]);
  Record record;
  ASSERT_TRUE(reader.next(record));
  EXPECT_EQ(record.kind, RecordKind::marker);
  // The gap is told at the head of the new file, before any frame.
  EXPECT_EQ(record.count, 3u);  // frames 25, 26 and 27
}

TEST(Recorder, PutsWhatItHoldsOnTheDiskOnceTheLoopGoesQuiet) {
  RecorderRig rig;
  // Four frames span less than a second, so no frame closes the chunk; the clock has to.
  for (int i = 0; i < 4; ++i) rig.recorder->record_frame(rig.frame(i));
  rig.recorder->drain();  // written into the open chunk
  rig.clock.advance(2);   // a disconnect: no frames come
  const std::string name = recording_file_name(DrivenSession::time_of(0).wall_ns);
  ASSERT_TRUE(RecorderRig::wait_until([&] {
    // A copy that has to outlive the reader below, which reads through a span over it. The writer
    // may still be at work, so an incomplete state just means another try.
    const std::string bytes = rig.folder->bytes(name);
    if (bytes.empty()) return false;
    return RecordingReader(platform::memory_input_file(std::as_bytes(std::span(bytes))))
               .chunks()
               .size() == 1;
  }));
  EXPECT_EQ(rig.read(name).chunks()[0].frames, 4u);
}

TEST(Recorder, RemovesTheOldestRecordingsToKeepTheFolderUnderItsLimit) {
  RecorderOptions options;
  // The three recordings and a 772-byte header make 1772. Removing 300 leaves 1472, still over
  // 1300, and removing 300 more leaves 1172, so the third stays.
  options.keep_bytes = 1300;
  RecorderRig rig(options);
  rig.folder->put("20261201-100000.qrec", 400);
  rig.folder->put("20261201-090000-2.qrec", 300);
  rig.folder->put("20261201-090000.qrec", 300);
  rig.folder->put("notes.txt", 2000);  // not ours: neither counted nor removed
  rig.recorder->record_frame(rig.frame(0));
  rig.recorder->drain();
  // 1000 bytes and a new file's header (772): the two oldest go, in their order.
  const auto names = rig.folder->names();
  EXPECT_EQ(names, (std::vector<std::string>{"20261201-100000.qrec",
                                             recording_file_name(DrivenSession::time_of(0).wall_ns),
                                             "notes.txt"}));
  EXPECT_EQ(rig.log.count("removed 20261201-090000.qrec"), 1u);
  EXPECT_EQ(rig.log.count("removed 20261201-090000-2.qrec"), 1u);
}

}  // namespace
