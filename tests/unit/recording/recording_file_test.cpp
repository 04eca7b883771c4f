/*
 * Writes driven sessions through RecordingFileWriter into an in-memory folder, reads the bytes
 * back through RecordingReader, and compares the two. write_session keeps an Expected beside each
 * record it writes, so that list is the truth the reader is measured against. The tests then work
 * on the finished byte string: they read it whole, cut it short, flip single bytes in it, seek in
 * it and derive laps from it. Offsets for cuts and damage come from the chunk list of an undamaged
 * reader, so they follow the format if record sizes change.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "memory_file_folder.h"
#include "platform/input_file.h"
#include "recorded_session.h"
#include "recording/lap_timeline.h"
#include "recording/recording_error.h"
#include "recording/recording_file_writer.h"
#include "recording/recording_reader.h"

using namespace quorvant;
using namespace quorvant::recording;
using namespace quorvant::testing;

namespace {

// A record as written, to compare with what the reader gives back.
struct Expected {
  // Only the fields that belong to the kind carry meaning; the others keep their defaults and
  // expect_record doesn't look at them.
  RecordKind kind;
  CaptureTime time;
  std::int32_t tick = 0;
  std::vector<std::byte> buffer;
  std::int32_t update = 0;
  std::string text;
  MarkerKind marker = MarkerKind::frames_dropped;
  std::uint64_t count = 0;
};

Expected expected(RecordKind kind, CaptureTime time) {
  Expected e;
  e.kind = kind;
  e.time = time;
  return e;
}

// The update count matters for session_info records only; state records leave it at 0, and it
// isn't compared for them.
Expected expected_text(RecordKind kind, CaptureTime time, std::string text,
                       std::int32_t update = 0) {
  Expected e = expected(kind, time);
  e.text = std::move(text);
  e.update = update;
  return e;
}

// The count defaults to 0 for the connection markers and is still compared, so the reader must
// give 0 back for them.
Expected expected_marker(CaptureTime time, MarkerKind kind, std::uint64_t count = 0) {
  Expected e = expected(RecordKind::marker, time);
  e.marker = kind;
  e.count = count;
  return e;
}

// Ten seconds of a driven session (200 frames, laps of 60 frames) with a
// state record on every tenth frame, a new session info at frame 90, a
// disconnect and reconnect, and a drop marker.
struct WrittenFile {
  std::string bytes;
  std::vector<Expected> records;
  VariableLayout layout;
};

// With 200 frames this gives 225 records: 200 frames, 20 states, 2 session infos and 3 markers.
// Fewer than 91 frames leave out the second session info, and fewer than 121 the markers.
WrittenFile write_session(int frames = 200) {
  DrivenSession session;
  MemoryFileFolder folder;
  WrittenFile written;
  written.layout = session.layout();
  {
    RecordingFileWriter writer(folder.create_new("a.qrec"), written.layout,
                               DrivenSession::time_of(0));
    // Each write below is paired with an add in the same order, since the tests match records by
    // position. A write without its add shifts every later comparison.
    auto add = [&](Expected e) { written.records.push_back(std::move(e)); };
    writer.write_session_info(DrivenSession::time_of(0), 1, "WeekendInfo: first\n");
    add(expected_text(RecordKind::session_info, DrivenSession::time_of(0), "WeekendInfo: first\n",
                      1));
    // Within one frame the order is session info, markers, frame, state, all with the same time.
    // So the state of frame 90 comes after both the second session info and frame 90 itself.
    for (int i = 0; i < frames; ++i) {
      const CaptureTime time = DrivenSession::time_of(i);
      if (i == 90) {
        writer.write_session_info(time, 2, "WeekendInfo: second\n");
        add(expected_text(RecordKind::session_info, time, "WeekendInfo: second\n", 2));
      }
      if (i == 120) {
        writer.write_marker(time, MarkerKind::simulator_disconnected);
        add(expected_marker(time, MarkerKind::simulator_disconnected));
        writer.write_marker(time, MarkerKind::simulator_reconnected);
        add(expected_marker(time, MarkerKind::simulator_reconnected));
        writer.write_marker(time, MarkerKind::frames_dropped, 7);
        add(expected_marker(time, MarkerKind::frames_dropped, 7));
      }
      const auto capture = session.frame(i);
      const auto bytes = capture.frame->bytes();
      writer.write_frame(time, capture.tick_count, bytes);
      Expected frame = expected(RecordKind::frame, time);
      frame.tick = capture.tick_count;
      // The bytes are copied because the capture lasts only for this turn of the loop.
      frame.buffer.assign(bytes.begin(), bytes.end());
      add(std::move(frame));
      if (i % 10 == 0) {
        // The frame number makes each state text unique, so records_of never mistakes a newly
        // written state for a repeated one. The flag turns true once, at frame 100.
        const std::string state =
            "{\"session_active\": " + std::string(i >= 100 ? "true" : "false") +
            ", \"frame\": " + std::to_string(i) + "}";
        writer.write_state(time, state);
        add(expected_text(RecordKind::state, time, state));
      }
    }
    // The file is finished, and the writer destroyed by the end of this scope, before its bytes
    // are taken from the folder.
    writer.finish();
  }
  written.bytes = folder.bytes("a.qrec");
  return written;
}

// The span refers to the caller's string, so the tests keep that string in a named variable
// declared before the reader.
RecordingReader reader_of(const std::string& bytes) {
  return RecordingReader(platform::memory_input_file(std::as_bytes(std::span(bytes))));
}

void expect_record(const Record& got, const Expected& want, std::size_t i) {
  SCOPED_TRACE("record " + std::to_string(i));
  // A wrong kind ends this check, as the remaining fields would mean nothing. An ASSERT here
  // returns from this function only, so the caller goes on with its next record.
  ASSERT_EQ(got.kind, want.kind);
  EXPECT_EQ(got.time, want.time);
  switch (want.kind) {
    case RecordKind::frame:
      EXPECT_EQ(got.tick_count, want.tick);
      // The sizes must match first, because memcmp reads want.buffer.size() bytes from both sides.
      ASSERT_EQ(got.buffer.size(), want.buffer.size());
      EXPECT_EQ(std::memcmp(got.buffer.data(), want.buffer.data(), want.buffer.size()), 0);
      break;
    case RecordKind::session_info:
      EXPECT_EQ(got.session_info_update, want.update);
      EXPECT_EQ(got.text, want.text);
      break;
    case RecordKind::state:
      EXPECT_EQ(got.text, want.text);
      break;
    case RecordKind::marker:
      EXPECT_EQ(got.marker, want.marker);
      EXPECT_EQ(got.count, want.count);
      break;
  }
}

// Every record the reader gives, skipping the state that the writer repeats
// at the start of each chunk.
std::vector<Record> records_of(RecordingReader& reader, std::vector<std::string>& texts,
                               std::vector<std::vector<std::byte>>& buffers) {
  std::vector<Record> records;
  Record record;
  std::string last_state;
  while (reader.next(record)) {
    if (record.kind == RecordKind::state) {
      // A state equal to the last one kept counts as a repeat. A writer that was given the same
      // state text twice in a row would lose the second here too, so test data needs distinct
      // texts.
      if (record.text == last_state) continue;
      last_state = record.text;
    }
    texts.emplace_back(record.text);
    buffers.emplace_back(record.buffer.begin(), record.buffer.end());
    records.push_back(record);
  }
  // The copies are attached only now: while texts and buffers grow, their elements may move, and
  // anything referring into them would dangle. The caller's two vectors must therefore outlive the
  // returned records.
  for (std::size_t i = 0; i < records.size(); ++i) {
    records[i].text = texts[i];
    records[i].buffer = buffers[i];
  }
  return records;
}

TEST(RecordingFile, GivesBackEveryRecordAsWritten) {
  const WrittenFile written = write_session();
  RecordingReader reader = reader_of(written.bytes);
  EXPECT_EQ(reader.header().format_version, 1u);
  EXPECT_EQ(reader.header().layout, written.layout);
  EXPECT_EQ(reader.header().start, DrivenSession::time_of(0));
  EXPECT_NE(reader.table().find("Lap"), nullptr);
  EXPECT_FALSE(reader.index_missing());

  // Chunks of about a second: 10 s of frames make 10.
  ASSERT_EQ(reader.chunks().size(), 10u);
  // Frames are 50 ms apart, so a chunk spanning less than a second holds at most 20. Ten chunks
  // adding up to 200 frames must then hold exactly 20 each.
  std::uint32_t frames = 0;
  for (std::size_t i = 0; i < reader.chunks().size(); ++i) {
    const ChunkEntry& chunk = reader.chunks()[i];
    frames += chunk.frames;
    EXPECT_LT(chunk.last.monotonic_ns - chunk.first.monotonic_ns, 1'000'000'000);
    if (i > 0) {
      EXPECT_GT(chunk.first.monotonic_ns, reader.chunks()[i - 1].last.monotonic_ns);
    }
  }
  EXPECT_EQ(frames, 200u);
  EXPECT_EQ(reader.chunks()[0].first_lap, 1);
  // Laps of 60 frames put frames 180 to 199, the whole last chunk, in lap 4.
  EXPECT_EQ(reader.chunks()[9].last_lap, 4);
  EXPECT_EQ(reader.first_time(), DrivenSession::time_of(0));
  EXPECT_EQ(reader.last_time(), DrivenSession::time_of(199));

  std::vector<std::string> texts;
  std::vector<std::vector<std::byte>> buffers;
  const std::vector<Record> records = records_of(reader, texts, buffers);
  // The counts must agree before the loop, which indexes both lists with the same i.
  ASSERT_EQ(records.size(), written.records.size());
  for (std::size_t i = 0; i < records.size(); ++i) expect_record(records[i], written.records[i], i);
}

TEST(RecordingFile, ComesOutTheSameFromTheSameRecords) {
  // Nothing of the writing machine (padding, addresses) leaks into the file.
  EXPECT_EQ(write_session(40).bytes, write_session(40).bytes);
}

TEST(RecordingFile, CutShortIsReadToItsLastWholeChunk) {
  const WrittenFile written = write_session();
  const RecordingReader whole = reader_of(written.bytes);
  const auto& chunks = whole.chunks();
  // The index begins where the last chunk ends.
  const std::uint64_t index_at = chunks.back().offset + chunks.back().size;
  struct Cut {
    const char* what;
    std::uint64_t size;
    std::size_t chunks;
  };
  // Chunks count from 0, so a cut anywhere from the start of chunk 7 up to its end leaves chunks 0
  // to 6, which is 7 whole ones. Cuts behind the last chunk lose the index but none of the 10
  // chunks.
  const Cut cuts[] = {
      {"inside the trailer", written.bytes.size() - 3, 10},
      {"inside the index", index_at + 20, 10},
      {"right after chunk 7", chunks[7].offset, 7},
      {"inside chunk 7's payload", chunks[7].offset + 100, 7},
      {"inside chunk 7's header", chunks[7].offset + 30, 7},
      {"right after the header", chunks[0].offset, 0},
  };
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.what);
    const std::string bytes = written.bytes.substr(0, cut.size);
    RecordingReader reader = reader_of(bytes);
    // Every cut takes away at least the end of the trailer, so the reader has to find the chunks
    // without the index.
    EXPECT_TRUE(reader.index_missing());
    ASSERT_EQ(reader.chunks().size(), cut.chunks);
    for (std::size_t i = 0; i < cut.chunks; ++i) EXPECT_EQ(reader.chunks()[i], chunks[i]);
    std::vector<std::string> texts;
    std::vector<std::vector<std::byte>> buffers;
    const std::vector<Record> records = records_of(reader, texts, buffers);
    // What was read must be a prefix of what was written, so the same index fits both lists
    // although the cut one is shorter.
    for (std::size_t i = 0; i < records.size(); ++i) {
      expect_record(records[i], written.records[i], i);
    }
    if (cut.chunks == 0) {
      EXPECT_TRUE(records.empty());
    }
  }
  // Zeros after the last whole chunk, as a power loss may leave them.
  std::string zeroed = written.bytes.substr(0, chunks[5].offset) + std::string(5000, '\0');
  RecordingReader reader = reader_of(zeroed);
  EXPECT_EQ(reader.chunks().size(), 5u);
  EXPECT_EQ(reader.unread_bytes(), 5000u);
}

// Where a damaged byte is found: at open (header, index) or while reading.
TEST(RecordingFile, DamagedBytesGiveAnErrorNamingTheirOffset) {
  const WrittenFile written = write_session();
  const RecordingReader whole = reader_of(written.bytes);
  const auto& chunks = whole.chunks();
  const std::uint64_t index_at = chunks.back().offset + chunks.back().size;
  // The byte that is flipped and the offset that is reported differ on purpose: an error names the
  // start of the damaged part, not the byte itself. For chunk 3, damage 13 or 200 bytes in is
  // reported at the chunk's own offset.
  struct Damage {
    const char* what;
    std::uint64_t at;
    bool at_open;
    std::uint64_t reported;
  };
  const Damage damages[] = {
      {"the magic", 2, true, 0},
      {"the version", 8, true, 8},
      {"a variable header", 100, true, chunks[0].offset - 4},
      {"the variable count", 28, true, 12},  // the header length no longer fits it
      {"chunk 3's header", chunks[3].offset + 13, false, chunks[3].offset},
      {"chunk 3's payload", chunks[3].offset + 200, false, chunks[3].offset},
      {"the index", index_at + 30, true, index_at},
      {"the index offset", written.bytes.size() - 12, false, 0},  // no trailer: walked
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    std::string bytes = written.bytes;
    // XOR with a non-zero value changes the byte whatever it held before, so no case can pass by
    // leaving the file as it was.
    bytes[damage.at] = static_cast<char>(bytes[damage.at] ^ 0x5a);
    try {
      RecordingReader reader = reader_of(bytes);
      ASSERT_FALSE(damage.at_open) << "opened";
      Record record;
      std::size_t read = 0;
      bool failed = false;
      // The inner catch lets reading continue after an error. The loop ends only because next()
      // moves past the damaged chunk; if it threw at the same place again, the test would hang.
      for (;;) {
        try {
          if (!reader.next(record)) break;
          ++read;
        } catch (const RecordingError& error) {
          EXPECT_EQ(error.offset(), damage.reported);
          EXPECT_NE(std::string(error.what()).find("at byte " + std::to_string(damage.reported)),
                    std::string::npos)
              << error.what();
          failed = true;
        }
      }
      // The reader goes on past a damaged chunk.
      if (damage.reported != 0) {
        EXPECT_TRUE(failed);
      }
      EXPECT_GT(read, 0u);
    } catch (const RecordingError& error) {
      ASSERT_TRUE(damage.at_open) << error.what();
      EXPECT_EQ(error.offset(), damage.reported) << error.what();
    }
  }
}

TEST(RecordingFile, SeeksToATimeWithTheSessionInfoAndStateInForce) {
  const WrittenFile written = write_session();
  RecordingReader reader = reader_of(written.bytes);
  struct Case {
    int frame;                 // seek to this frame's time...
    std::int64_t plus_ns;      // ...plus this
    std::string session_info;  // in force there
    int state_frame;           // the last state before it (-1: none expected)
    int first_frame;           // the first frame then read
  };
  // Frames at or after the sought time are read, so 55 gives frame 55, while one nanosecond past
  // 130 gives frame 131 with state 130 already in force. At frame 0 no state is expected, since
  // the first one is written after that frame.
  const Case cases[] = {
      {0, 0, "WeekendInfo: first\n", -1, 0},       {55, 0, "WeekendInfo: first\n", 50, 55},
      {95, 0, "WeekendInfo: second\n", 90, 95},    {130, 1, "WeekendInfo: second\n", 130, 131},
      {199, 0, "WeekendInfo: second\n", 190, 199},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    reader.seek(DrivenSession::time_of(c.frame).monotonic_ns + c.plus_ns);
    Record record;
    // After a seek the context comes first: the session info, then the state if there is one, then
    // the first frame.
    ASSERT_TRUE(reader.next(record));
    EXPECT_EQ(record.kind, RecordKind::session_info);
    EXPECT_EQ(record.text, c.session_info);
    if (c.state_frame >= 0) {
      ASSERT_TRUE(reader.next(record));
      EXPECT_EQ(record.kind, RecordKind::state);
      EXPECT_NE(record.text.find("\"frame\": " + std::to_string(c.state_frame) + "}"),
                std::string::npos)
          << record.text;
    }
    ASSERT_TRUE(reader.next(record));
    ASSERT_EQ(record.kind, RecordKind::frame);
    EXPECT_EQ(record.time, DrivenSession::time_of(c.first_frame));
    for (const Expected& e : written.records) {
      if (e.kind == RecordKind::frame && e.time == record.time) {
        EXPECT_EQ(std::memcmp(e.buffer.data(), record.buffer.data(), e.buffer.size()), 0);
      }
    }
  }
  // Frame 199 is the last, so the time of frame 500 lies past the end and there is nothing left to
  // read, not even context.
  reader.seek(DrivenSession::time_of(500).monotonic_ns);
  Record record;
  EXPECT_FALSE(reader.next(record));
  reader.rewind();
  ASSERT_TRUE(reader.next(record));
  EXPECT_EQ(record.text, "WeekendInfo: first\n");
}

TEST(RecordingFile, FindsTheLapsFromTheRecordedVariables) {
  const WrittenFile written = write_session();
  RecordingReader reader = reader_of(written.bytes);
  using Starts = std::vector<std::int64_t>;
  // With 60 frames to a lap, lap n starts at frame 60 * (n - 1): lap 3 at 120 and lap 4 at 180.
  // Lap 5 is never reached and gives an empty list instead of an error.
  EXPECT_EQ(reader.lap_starts(1), Starts{DrivenSession::time_of(0).monotonic_ns});
  EXPECT_EQ(reader.lap_starts(3), Starts{DrivenSession::time_of(120).monotonic_ns});
  EXPECT_EQ(reader.lap_starts(4), Starts{DrivenSession::time_of(180).monotonic_ns});
  EXPECT_EQ(reader.lap_starts(5), Starts{});

  const RecordedTimeline timeline = read_timeline(reader);
  const std::vector<RecordedLap>& laps = timeline.laps();
  ASSERT_EQ(laps.size(), 4u);
  EXPECT_EQ(laps[1].lap, 2);
  EXPECT_EQ(laps[1].start_ns, DrivenSession::time_of(60).monotonic_ns);
  ASSERT_TRUE(laps[0].time_sec.has_value());
  EXPECT_FLOAT_EQ(*laps[0].time_sec, 3.02f);
  // Lap 4 is still being driven when the recording ends at frame 199, so it has no time.
  EXPECT_FALSE(laps[3].time_sec.has_value());

  const std::vector<RecordedDecision>& decisions = timeline.decisions();
  std::vector<std::string> active;
  for (const auto& d : decisions) {
    if (d.member == "session_active") active.push_back(d.value);
  }
  // Twenty states carry the flag, ten false (frames 0 to 90) and ten true (100 to 190). The
  // timeline keeps only the changes, hence two entries.
  EXPECT_EQ(active, (std::vector<std::string>{"false", "true"}));
}

TEST(RecordingFile, WriterRefusesAFrameOfAnotherSize) {
  DrivenSession session;
  MemoryFileFolder folder;
  RecordingFileWriter writer(folder.create_new("a.qrec"), session.layout(), {});
  // Three bytes can't fill the buffer that the session's layout describes, so the writer must
  // throw instead of storing a frame no reader could interpret.
  std::vector<std::byte> short_frame(3);
  EXPECT_THROW(writer.write_frame({}, 1, short_frame), std::invalid_argument);
}

}  // namespace
