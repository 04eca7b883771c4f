// What the recorder keeps, and what it does when the folder or the disk goes
// wrong under it, over the in-memory folder and the fake clock.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <numeric>

#include "recorder_rig.h"
#include "recording/recording_disk_budget.h"
#include "recording/recordings_on_disk.h"

using namespace quorvant;
using namespace quorvant::recording;
using namespace quorvant::testing;

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
// The operand is 64-bit before the shift, so products such as 500 * kGiB, about 5.4e11, do not
// overflow a 32-bit type.
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
constexpr std::int64_t kDayNs = std::int64_t{86400} * kSecond;

// Keeps the order of the listing, so comparing its result checks the order of files as well as
// which ones are there.
std::vector<std::string> names_of(const std::vector<platform::FolderFile>& files) {
  std::vector<std::string> names;
  for (const auto& file : files) names.push_back(file.name);
  return names;
}

// The frames of a recording, in order.
int frames_in(recording::RecordingReader reader) {
  // Reads to the end of the recording. Each comparison adds 0 or 1, so session infos, states and
  // markers are read past without being counted.
  Record record;
  int frames = 0;
  while (reader.next(record)) frames += record.kind == RecordKind::frame;
  return frames;
}

// Four of the nine entries are recordings: 100 + 300 + 50 + 300 = 750 bytes. The others fail on
// the extension, a seven-digit date, an upper-case QREC, a suffix that is no number, or a T in
// place of the dash. Plain byte order would put "-2.qrec" before ".qrec", since '-' sorts below
// '.', so the expected lists also show that the suffix is ordered as a later try.
TEST(RecordingsOnDisk, OrderEarlierRunsByNameThenThisRunAsBegunAndSpareTheNewestTwo) {
  const std::vector<platform::FolderFile> listing = {
      {"20261223-000000.qrec", 100},  // this run's first
      {"20261201-090000-2.qrec", 300}, {"notes.txt", 5000},
      {"20261222-000000.qrec", 50},  // this run's second: the clock was set back
      {"20261201-090000.qrec", 300},   {"2026121-090000.qrec", 1},
      {"20261201-090000.QREC", 1},     {"20261201-090000-x.qrec", 1},
      {"20261201T090000.qrec", 1},
  };
  struct Case {
    // Names this run has begun, in the order it began them. They go after the earlier runs in that
    // order, so 20261223 comes before 20261222 in the first two cases; with none begun, the names
    // alone decide.
    std::vector<std::string> begun;
    std::string current;
    // Both lists are compared in order. The removable one lacks the current file and the newest of
    // the rest; with no current file it lacks just the last, as in the second case, where
    // 20261222-000000 alone is spared.
    std::vector<std::string> oldest_first;
    std::vector<std::string> removable;
  };
  const Case cases[] = {
      {{"20261223-000000.qrec", "20261222-000000.qrec"},
       "20261222-000000.qrec",
       {"20261201-090000.qrec", "20261201-090000-2.qrec", "20261223-000000.qrec",
        "20261222-000000.qrec"},
       {"20261201-090000.qrec", "20261201-090000-2.qrec"}},
      {{"20261223-000000.qrec", "20261222-000000.qrec"},
       "",
       {"20261201-090000.qrec", "20261201-090000-2.qrec", "20261223-000000.qrec",
        "20261222-000000.qrec"},
       {"20261201-090000.qrec", "20261201-090000-2.qrec", "20261223-000000.qrec"}},
      {{},
       "",
       {"20261201-090000.qrec", "20261201-090000-2.qrec", "20261222-000000.qrec",
        "20261223-000000.qrec"},
       {"20261201-090000.qrec", "20261201-090000-2.qrec", "20261222-000000.qrec"}},
  };
  for (const Case& c : cases) {
    const RecordingsOnDisk found = recordings_oldest_first(listing, c.begun);
    EXPECT_EQ(names_of(found.oldest_first), c.oldest_first);
    EXPECT_EQ(found.total, 750u);
    EXPECT_EQ(names_of(removable_recordings(found, c.current)), c.removable);
  }
}

// A given limit wins even over a disk with 1 MiB free, and has no reason to tell. Otherwise it is
// a quarter of the free space, held between 1 MiB and 2048 MiB: 100 GiB free would give 25 GiB and
// is cut to 2048 MiB, 4 GiB gives 1 GiB, and 0 gives 1 MiB.
TEST(RecordingDiskBudget, KeepsAQuarterOfTheFreeSpaceAtMostAndAFloorFree) {
  struct Case {
    std::optional<std::uint64_t> given;
    std::optional<platform::DiskSpace> space;
    std::uint64_t keep;
    const char* reason;
  };
  const Case cases[] = {
      {100 * kMiB, platform::DiskSpace{kMiB, kGiB}, 100 * kMiB, ""},
      {std::nullopt, platform::DiskSpace{100 * kGiB, 500 * kGiB}, 2048 * kMiB, "the default"},
      {std::nullopt, platform::DiskSpace{4 * kGiB, 500 * kGiB}, kGiB,
       "a quarter of the 4096 MB free"},
      {std::nullopt, platform::DiskSpace{0, 500 * kGiB}, kMiB, "a quarter of the 0 MB free"},
      {std::nullopt, std::nullopt, 2048 * kMiB, "the default; the free space is unknown"},
  };
  for (const Case& c : cases) {
    const KeepLimit limit = choose_keep_limit(c.given, c.space);
    EXPECT_EQ(limit.bytes, c.keep);
    EXPECT_EQ(limit.reason, c.reason);
  }
  // The floor is the larger of 1 GiB and 5% of the disk: 5% of 10 GiB is 512 MiB, so 1 GiB holds,
  // while 5% of 100 GiB is 5 GiB.
  EXPECT_EQ(low_space_floor({0, 10 * kGiB}), kGiB);
  EXPECT_EQ(low_space_floor({0, 100 * kGiB}), 5 * kGiB);
}

TEST(Recorder, ChoosesItsLimitFromTheFreeSpaceAtTheStart) {
  // The false holds back the recorder's construction, because the limit is chosen from the free
  // space found then; set_disk() has to come before start().
  RecorderRig rig({}, false);
  // 100 GiB in all with 96 GiB used leaves 4 GiB free, and a quarter of that is the 1 GiB expected
  // below.
  rig.folder->set_disk(100 * kGiB, 96 * kGiB);
  rig.start();
  EXPECT_EQ(rig.recorder->keep_limit().bytes, kGiB);
  EXPECT_EQ(rig.recorder->keep_limit().reason, "a quarter of the 4096 MB free");
}

TEST(Recorder, CountsOnlyRecordingsAndNeverTheNewestFinished) {
  RecorderOptions options;
  options.keep_bytes = 100'000;
  RecorderRig rig(options);
  // At 10 MiB this file is over a hundred times the limit. If it counted, 20261201-090000.qrec
  // would have to go to make up for it.
  rig.folder->put("notes.txt", 10 * kMiB);
  rig.folder->put("20261201-090000.qrec", 1000);
  rig.folder->put("20261201-100000.qrec", 1000);
  for (int i = 0; i < 60; ++i) rig.recorder->record_frame(rig.frame(i));
  rig.recorder->drain();
  rig.recorder.reset();
  EXPECT_EQ(rig.folder->names(),
            (std::vector<std::string>{"20261201-090000.qrec", "20261201-100000.qrec",
                                      RecorderRig::name_at(0), "notes.txt"}));
  EXPECT_EQ(rig.log.count("removed"), 0u);
}

// After the set-back, the newest files have the names that sort first. Removal by name would take
// them and keep older frames; removal in the order begun leaves the file of frame 63, the newest
// finished, and that of frame 84, the last.
TEST(Recorder, KeepsWhatItRecordedLastAfterTheClockIsSetBackADay) {
  RecorderOptions options;
  options.keep_bytes = 1;  // every file rolls after its first chunk
  RecorderRig rig(options);
  for (int i = 0; i < 100; ++i) {
    FrameCapture frame = rig.frame(i);
    // The wall time alone moves back, since it names the files. The monotonic time runs on, so
    // chunks still close after a second of frames and each file still takes 21 frames.
    if (i >= 60) frame.time.wall_ns -= kDayNs;
    rig.recorder->record_frame(frame);
    if (i % 20 == 19) rig.recorder->drain();  // nothing dropped
  }
  rig.recorder.reset();
  // Files began at frames 0, 21, 42, 63 and 84; the last two are named a
  // day earlier than the others but were written after them.
  const std::string newest_finished =
      recording_file_name(DrivenSession::time_of(63).wall_ns - kDayNs);
  const std::string last = recording_file_name(DrivenSession::time_of(84).wall_ns - kDayNs);
  EXPECT_EQ(rig.folder->names(), (std::vector<std::string>{newest_finished, last}));
  // This file's name is a day later than both that stay, yet it was begun before them and so it
  // goes.
  EXPECT_EQ(rig.log.count("removed " + RecorderRig::name_at(42)), 1u);
}

// A quarter of 20,000 is 5,000 bytes, and 1200 frames fill enough files that the limit also forces
// removals.
TEST(Recorder, BeginsANewFileOnceOneHoldsAQuarterOfTheLimit) {
  RecorderOptions options;
  options.keep_bytes = 20'000;
  RecorderRig rig(options);
  for (int i = 0; i < 1200; ++i) {
    rig.recorder->record_frame(rig.frame(i));
    if (i % 20 == 19) rig.recorder->drain();  // nothing dropped
  }
  rig.recorder->drain();
  const RecorderCounts& counts = rig.recorder->counts();
  EXPECT_EQ(counts.frames_recorded.load(), 1200u);
  // Copied out before the reset, because the counts belong to the recorder and the reference dies
  // with it.
  const std::uint64_t begun = counts.files_begun.load();
  const std::uint64_t removed = counts.files_removed.load();
  rig.recorder.reset();
  const auto names = rig.folder->names();
  EXPECT_GE(removed, 1u);
  // Ties the counters to the folder: each file begun is either still listed or counted as removed,
  // so neither a stray file nor an uncounted removal gets by.
  EXPECT_EQ(names.size(), begun - removed);
  for (const std::string& name : names) {
    const RecordingReader reader = rig.read(name);
    const auto& chunks = reader.chunks();
    ASSERT_GE(chunks.size(), 2u);
    // Below a quarter until the chunk that crossed it; the last holds the
    // one frame that came after.
    EXPECT_LT(chunks[chunks.size() - 2].offset, 5'000u) << name;
    // The newest file was cut off by the end of the frames and not by its size, so its last chunk
    // may hold any number of them.
    if (name != names.back()) {
      EXPECT_EQ(chunks.back().frames, 1u) << name;
    }
  }
}

// A folder or file removed under the recorder: noticed within about a
// second, told once, and recording goes on in a new file.
TEST(Recorder, GoesOnInANewFileWhenItsFileOrFolderIsRemoved) {
  struct Case {
    const char* what;
    std::function<void(MemoryFileFolder&)> mishap;
    // How often the folder has to be made anew: once when the folder itself goes, not at all when
    // just the file does.
    int made_again;
  };
  const Case cases[] = {
      {"folder", [](MemoryFileFolder& folder) { folder.remove_folder(); }, 1},
      {"file", [](MemoryFileFolder& folder) { folder.remove(RecorderRig::name_at(0)); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecorderRig rig;
    // Frames 0 to 29 go into the first file and pass the check at frame 20, so the mishap falls
    // between two checks and is found at frame 40.
    for (int i = 0; i < 30; ++i) rig.recorder->record_frame(rig.frame(i));
    rig.recorder->drain();
    c.mishap(*rig.folder);
    for (int i = 30; i < 200; ++i) {
      rig.recorder->record_frame(rig.frame(i));
      if (i % 20 == 19) rig.recorder->drain();  // nothing dropped
    }
    rig.recorder.reset();
    // Looked at every second of frames: at frames 0, 20, 40.
    EXPECT_EQ(rig.folder->names(), std::vector<std::string>{RecorderRig::name_at(40)});
    // Frames 40 to 199 are 160. Frames 30 to 39 went to the removed file before the check and are
    // lost with it.
    EXPECT_EQ(frames_in(rig.read(RecorderRig::name_at(40))), 160);
    EXPECT_EQ(rig.log.count("WARNING:Test:Recording: " + RecorderRig::name_at(0) +
                            " was removed while it was written"),
              1u);
    EXPECT_EQ(rig.log.count("the folder was gone; made it again"),
              static_cast<std::size_t>(c.made_again));
    EXPECT_EQ(rig.folder->made_again(), c.made_again);
    // The total shows that nothing else was logged: one warning for a removed file, two lines when
    // the folder had to be made again.
    EXPECT_EQ(rig.log.lines().size(), 1u + c.made_again);
  }
}

// A disk that cannot tell its free space (a quota, a network share) fills
// up: the oldest recording makes room and the chunk is written again, whole.
TEST(Recorder, MakesRoomOnAFullDiskAndWritesAgainWithNothingLost) {
  RecorderRig rig;
  rig.folder->put("20261201-090000.qrec", 100'000);
  rig.folder->put("20261201-100000.qrec", 100'000);
  rig.folder->put("20261202-090000.qrec", 1000);
  for (int i = 0; i < 10; ++i) rig.recorder->record_frame(rig.frame(i));
  rig.recorder->drain();
  const auto files = rig.folder->files();
  // The files in the folder count against the disk's size, so their sum, with the recorder's own
  // begun file, is what is taken already.
  const std::uint64_t used =
      std::accumulate(files.begin(), files.end(), std::uint64_t{0},
                      [](std::uint64_t sum, const auto& file) { return sum + file.size; });
  // Leaves 10 bytes, too few for the next chunk. The false makes the disk keep its free space to
  // itself, so the recorder learns that it is full from a write that fails.
  rig.folder->set_disk(used + 10, 0, false);
  for (int i = 10; i < 46; ++i) rig.recorder->record_frame(rig.frame(i));
  rig.recorder.reset();
  EXPECT_EQ(rig.folder->names(),
            (std::vector<std::string>{"20261201-100000.qrec", "20261202-090000.qrec",
                                      RecorderRig::name_at(0)}));
  // One removal is enough: it frees 100,000 bytes, and the next oldest recording stays.
  EXPECT_EQ(rig.log.count("INFO:Test:Recording: removed 20261201-090000.qrec to make room on a "
                          "full disk"),
            1u);
  EXPECT_EQ(rig.log.count("ERROR:"), 0u);
  // Frames 0 to 45, each once: the failed write neither lost the chunk nor left part of it behind
  // to be read twice.
  EXPECT_EQ(frames_in(rig.read(RecorderRig::name_at(0))), 46);
}

// With nothing of its own to remove, a full disk is told once and leaves no
// file behind, however often a new one is tried (once a minute).
TEST(Recorder, LeavesNoEmptyFilesOnAFullDiskWithNothingToRemove) {
  RecorderRig rig({}, false);
  rig.folder->put("20261202-090000.qrec", 1000);  // the newest finished: kept
  // 1500 bytes less the 1000 of the kept recording leave 500, which is less than the 772 bytes of
  // a new file's header, so each try fails at its start.
  rig.folder->set_disk(1500, 0, false);
  rig.start();
  for (int minute = 0; minute < 10; ++minute) {
    for (int i = 0; i < 30; ++i) {
      // The frames move on by the same 61 seconds a round as the clock below. That is just past
      // the one-minute pause, so each round tries one new file and its other frames fall within
      // the pause.
      rig.recorder->record_frame(rig.frame(i, minute * 61 * kSecond));
    }
    rig.recorder->drain();
    EXPECT_EQ(rig.folder->names(), std::vector<std::string>{"20261202-090000.qrec"});
    rig.clock.advance(61);
  }
  EXPECT_EQ(rig.log.count("ERROR:Test:Recording: cannot write"), 1u);
  EXPECT_EQ(rig.log.count("ERROR:"), 1u);
  // Ten rounds make ten failures, though the log above tells of one: repeats are counted without
  // being told.
  EXPECT_EQ(rig.recorder->counts().write_failures.load(), 10u);
  EXPECT_TRUE(rig.recorder->counts().paused.load());
}

// A wall clock that is set back while the monotonic one goes on.
class SettableWallClock final : public platform::Clock {
 public:
  double now() override { return wall_.load(); }
  std::int64_t monotonic_ns() override { return monotonic_ns_.load(); }
  // Neither sleep lets any time pass, so both clocks stand still until the test moves them.
  void sleep(double) override {}
  bool sleep_unless_stopped(double, platform::StopSignal&) override { return false; }

  // Both times are atomic because the recorder's writer is a real thread that may read them while
  // the test sets them.
  std::atomic<double> wall_{DrivenSession::kStartWallNs / 1e9};
  std::atomic<std::int64_t> monotonic_ns_{DrivenSession::kStartNs};
};

// A pause timed by the wall clock would last a day longer here, since that clock goes back 86,400
// seconds right after the failure. By the monotonic clock it still holds at 30 seconds and is over
// at 61.
TEST(Recorder, APauseAfterAFailureLastsAMinuteWhateverTheWallClockDoes) {
  SettableWallClock clock;
  RecordingLogSink log;
  DrivenSession session;
  MemoryFileFolder folder;
  Recorder recorder(folder.handle(), clock, core::Logger(log, "Test"));
  // Moves the frame's monotonic time in step with the clock the test has set, and drains, so that
  // the folder shows the outcome by the next line.
  const auto record = [&](int i, std::int64_t later_ns) {
    FrameCapture frame{DrivenSession::time_of(i), session.frame(i),
                       std::make_shared<const std::string>("{}")};
    frame.time.monotonic_ns += later_ns;
    recorder.record_frame(frame);
    recorder.drain();
  };
  folder.fail_creates(true);
  record(0, 0);
  folder.fail_creates(false);
  clock.wall_ = clock.wall_ - 86400;
  clock.monotonic_ns_ += 30 * kSecond;
  record(1, 30 * kSecond);
  EXPECT_TRUE(folder.names().empty());  // still paused
  clock.monotonic_ns_ += 31 * kSecond;
  record(2, 61 * kSecond);
  EXPECT_EQ(folder.names().size(), 1u);
  EXPECT_EQ(log.count("resumed in"), 1u);
}

// Below max(1 GiB, 5%) free the recorder finishes its file and waits; it
// says so once, and once more when it resumes.
TEST(Recorder, PausesWhileTheDiskIsLowOnSpace) {
  RecorderOptions options;
  // A fixed limit keeps the free space, which this test changes, from also deciding how much is
  // kept.
  options.keep_bytes = kGiB;
  RecorderRig rig({}, false);
  rig.folder->set_disk(100 * kGiB, 50 * kGiB);
  rig.start(options);
  for (int i = 0; i < 30; ++i) rig.recorder->record_frame(rig.frame(i));
  rig.recorder->drain();
  rig.folder->set_disk(100 * kGiB, 96 * kGiB);  // 4 GiB free, under the 5 GiB floor
  for (int i = 30; i < 90; ++i) rig.recorder->record_frame(rig.frame(i));
  rig.recorder->drain();
  for (int i = 90; i < 100; ++i) rig.recorder->record_frame(rig.frame(i));
  rig.recorder->drain();
  // The disk has 4096 MB left besides the folder, and the first file's few bytes bring that under,
  // so it is told as 4095. The floor is 5% of 100 GiB, 5120 MB.
  EXPECT_EQ(rig.log.count("WARNING:Test:Recording: paused: 4095 MB free on its disk, under the "
                          "5120 MB kept free"),
            1u);
  EXPECT_TRUE(rig.recorder->counts().paused.load());
  EXPECT_EQ(rig.folder->names(), std::vector<std::string>{RecorderRig::name_at(0)});
  const RecordingReader first = rig.read(RecorderRig::name_at(0));
  EXPECT_FALSE(first.index_missing());  // finished
  // The low space is found at the check of frame 40, so frames 0 to 39 are in the finished file
  // and frames 40 to 99 are in none.
  EXPECT_EQ(frames_in(rig.read(RecorderRig::name_at(0))), 40);

  rig.folder->set_disk(100 * kGiB, 50 * kGiB);
  // Frame 100 falls on a check, and recording resumes there, three seconds of frames after the
  // pause began: low space does not bring the minute's wait that a failure does.
  for (int i = 100; i < 150; ++i) rig.recorder->record_frame(rig.frame(i));
  rig.recorder->drain();
  EXPECT_FALSE(rig.recorder->counts().paused.load());
  rig.recorder.reset();
  EXPECT_EQ(rig.log.count("INFO:Test:Recording: resumed in " + RecorderRig::name_at(100)), 1u);
  EXPECT_EQ(rig.log.lines().size(), 2u);
  ASSERT_EQ(rig.folder->names().size(), 2u);
  EXPECT_EQ(frames_in(rig.read(RecorderRig::name_at(100))), 50);
}

}  // namespace
