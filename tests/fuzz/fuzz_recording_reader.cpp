// A recording file someone sent us: its header, index or chunk walk, every
// record, a seek into the middle and the lap and decision timelines. Only
// RecordingError may come out; the reader must stay usable after one.

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/input_file.h"
#include "recording/lap_timeline.h"
#include "recording/recording_error.h"
#include "recording/recording_reader.h"

using namespace quorvant;
using namespace quorvant::recording;

namespace {

// Reads on past damaged chunks, a bounded number of records.
void read_all(RecordingReader& reader) {
  Record record;
  for (int i = 0; i < 100'000; ++i) {
    try {
      if (!reader.next(record)) return;
    } catch (const RecordingError&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = std::as_bytes(std::span(data, size));
  try {
    RecordingReader reader(platform::memory_input_file(bytes));
    read_all(reader);
    const std::int64_t first = reader.first_time().monotonic_ns;
    const std::int64_t last = reader.last_time().monotonic_ns;
    try {
      reader.seek(first / 2 + last / 2);
      read_all(reader);
    } catch (const RecordingError&) {
    }
    try {
      reader.lap_starts(2);
    } catch (const RecordingError&) {
    }
    try {
      read_timeline(reader);
    } catch (const RecordingError&) {
    }
  } catch (const RecordingError&) {
  }
  return 0;
}
