// The process's metrics count what the recorder counts of itself.
#include <gtest/gtest.h>

#include "core/metrics.h"
#include "recorder_rig.h"
#include "recording/recorder.h"

using namespace quorvant;
using namespace quorvant::recording;
using namespace quorvant::testing;

namespace {

// Filled by position in registry_figures(), so the order of these members has to match the order
// of the values there.
struct Figures {
  std::uint64_t bytes, frames, dropped, failures, files;
};

Figures registry_figures() {
  const core::Metrics& m = core::metrics();
  return {m.recorder_bytes.value(), m.recorder_frames.value(), m.recorder_frames_dropped.value(),
          m.recorder_write_failures.value(), m.recorder_files.value()};
}

TEST(RecorderMetrics, TheRegistryCountsFramesDropsBytesFailuresAndFilesAsTheRecorderDoes) {
  // The registry belongs to the whole process, and other recorders may have added to it. The
  // figures are therefore compared as differences, and this snapshot has to come before the rig
  // starts a recorder.
  const Figures before = registry_figures();
  RecorderRig rig;
  for (int i = 0; i < 30; ++i) rig.recorder->record_frame(rig.frame(i));
  rig.recorder->drain();
  rig.folder->fail_writes(true);
  // Frame 60 is two seconds after the first chunk's due end at frame 20's time, with the writer
  // drained in between.
  rig.recorder->record_frame(rig.frame(60));  // closes a chunk: fails, and the recorder pauses
  rig.recorder->drain();
  rig.recorder->record_frame(rig.frame(61));  // no file takes it: dropped
  rig.recorder->drain();
  // This one is a state and not a running count, so it is compared as it stands.
  EXPECT_EQ(core::metrics().recorder_paused.value(), 1);

  const RecorderCounts& counts = rig.recorder->counts();
  const Figures after = registry_figures();
  // Without drops and failures above zero, the comparisons below could hold as 0 == 0 and show
  // nothing.
  EXPECT_GT(counts.frames_dropped.load(), 0u);
  EXPECT_GT(counts.write_failures.load(), 0u);
  EXPECT_EQ(after.bytes - before.bytes, counts.bytes_written.load());
  EXPECT_EQ(after.frames - before.frames, counts.frames_recorded.load());
  EXPECT_EQ(after.dropped - before.dropped, counts.frames_dropped.load());
  EXPECT_EQ(after.failures - before.failures, counts.write_failures.load());
  EXPECT_EQ(after.files - before.files, counts.files_begun.load());
}

}  // namespace
