// A reader holds a file to the bounds a writer keeps before it allocates:
// texts of at most 16 MiB, chunks no larger than a writer makes them.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/input_file.h"
#include "recording/recording_error.h"
#include "recording/recording_format.h"
#include "recording/recording_reader.h"
#include "recording_bytes.h"

using namespace quorvant;
using namespace quorvant::recording;
using namespace quorvant::testing;

namespace {

struct BoundCase {
  const char* name;
  // Appends the case's records to a file that has just its header and layout.
  std::function<void(RecordingBytes&)> records;
  // A part of the expected message, looked for anywhere in it.
  const char* error;  // nullptr: read whole
};

TEST(RecordingBounds, TextsAndChunksPastWhatAWriterMakesAreRefused) {
  // 16 MiB, or 16,777,216 bytes; one more gives the 16777217 in the messages below.
  const std::uint32_t most = format::kMaxStateText;
  const std::vector<BoundCase> cases = {
      {"a state at the bound", [&](RecordingBytes& f) { f.state({}, std::string(most, ' ')); },
       nullptr},
      {"a state past it", [&](RecordingBytes& f) { f.state({}, std::string(most + 1, ' ')); },
       "a state of 16777217 bytes"},
      {"a session info past it",
       [&](RecordingBytes& f) { f.session_info({}, 1, std::string(most + 1, ' ')); },
       "a session info of 16777217 bytes"},
      {"the largest chunk a writer makes",
       [&](RecordingBytes& f) {
         // One state and one session info, each at its own bound, fill a chunk exactly as far as
         // is allowed.
         f.state({}, std::string(most, ' ')).session_info({}, 1, std::string(most, ' '));
       },
       nullptr},
      {"a chunk past it",
       [&](RecordingBytes& f) {
         // The same two texts and then a marker: each record is within its bound, so it is the
         // size of the chunk that gets it refused.
         f.state({}, std::string(most, ' ')).session_info({}, 1, std::string(most, ' '));
         f.marker({}, 3, 1);
       },
       "is larger than a writer makes"},
  };
  for (const BoundCase& c : cases) {
    RecordingBytes file(variable_layout({"Lap"}), {});
    c.records(file);
    const std::string bytes = file.finish();
    // Reads through a span over `bytes`, which must outlive it. It is made outside the try, so the
    // refusal has to come from next() and not from opening the file.
    RecordingReader reader(platform::memory_input_file(std::as_bytes(std::span(bytes))));
    Record record;
    if (c.error == nullptr) {
      int records = 0;
      while (reader.next(record)) ++records;
      // A reader that ended at once without an error would otherwise pass for one that read the
      // file whole.
      EXPECT_GT(records, 0) << c.name;
      continue;
    }
    try {
      while (reader.next(record)) {
      }
      ADD_FAILURE() << c.name << ": read whole";
    } catch (const RecordingError& error) {
      EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos)
          << c.name << ": " << error.what();
    }
  }
}

// With small frames the bound is two texts of 16 MiB and 46 bytes more, 33,554,478. A frame of 64
// MiB is larger than a text and takes the place of one: 16 + 64 = 80 MiB and 43 bytes, 83,886,123.
TEST(RecordingBounds, TheChunkBoundFollowsTheFramesSize) {
  EXPECT_EQ(format::max_chunk_raw(4096), 2 * (std::uint64_t{16} << 20) + 17 + 4 + 17 + 8);
  EXPECT_EQ(format::max_chunk_raw(64 << 20), (std::uint64_t{80} << 20) + 17 + 4 + 17 + 5);
}

}  // namespace
