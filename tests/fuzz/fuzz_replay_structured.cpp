// A recording built from the fuzzer's bytes as a writer would lay it out
// (right checksums, real zstd frames, chunk headers and an index that match),
// with what the records say left to the fuzzer: times, laps and lap times,
// state texts, markers, session infos, the chunking and a cut. So the fuzzer
// reaches the timeline and the player instead of stopping at checksums. Then
// what quorvant-replay does with it (replay_target.h).
//
// The bytes are read as a program: a layout byte, then operations of one
// byte each followed by their arguments; the input's end ends the file.

#include <algorithm>
#include <cstring>
#include <string>

#include "recording_bytes.h"
#include "replay_target.h"

using namespace quorvant;
using recording::CaptureTime;

namespace {

class Input {
 public:
  explicit Input(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool done() const { return at_ >= bytes_.size(); }
  std::uint8_t byte() { return done() ? 0 : bytes_[at_++]; }
  template <class T>
  T number() {
    T value{};
    const std::size_t size = std::min(sizeof(T), bytes_.size() - std::min(at_, bytes_.size()));
    std::memcpy(&value, bytes_.data() + at_, size);
    at_ += size;
    return value;
  }
  std::string text(std::size_t most) {
    const std::size_t size = std::min<std::size_t>(byte() % (most + 1), bytes_.size() - at_);
    std::string out(reinterpret_cast<const char*>(bytes_.data() + at_), size);
    at_ += size;
    return out;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

const char* const kMembers[] = {"session_active",   "session_timer_started",      "kick_pending",
                                "kick_in_progress", "missed_session_in_progress", "command_active"};

// A state like the daemon's, its members' values from the input.
std::string state_text(Input& in, double wall_s) {
  const std::uint8_t flags = in.byte();
  std::string json = "{";
  for (std::size_t i = 0; i < std::size(kMembers); ++i) {
    json += std::string("\"") + kMembers[i] + "\":" + ((flags >> i) & 1 ? "true" : "false") + ",";
  }
  json += "\"session_start_time\":" + std::to_string(wall_s - in.byte() * 2.0) + ",";
  json += "\"session_limits\":{\"session_max_minutes\":" + std::to_string(in.byte() % 4) +
          ",\"session_grace_period_finish_lap\":" + ((flags & 0x40) ? "true" : "false") + "},";
  json += "\"last_lap_completed\":" +
          (flags & 0x80 ? "{\"lap\":" + std::to_string(in.byte()) + "}" : std::string("null"));
  return json + "}";
}

struct Built {
  std::string bytes;
  std::int32_t lap = 1;
  int occurrence = 1;
  double from_seconds = 0;
};

Built build(Input& in) {
  const std::uint8_t shape = in.byte();
  // SessionTick, Lap and LapLastLapTime, sometimes more, sometimes in a
  // larger buffer; every other layout the raw harness tries.
  std::vector<std::string> names = {"SessionTick", "Lap", "LapLastLapTime"};
  if (shape & 1) names.push_back("PlayerCarIdx");
  if (shape & 2) names.push_back("Speed");
  const std::int32_t length = static_cast<std::int32_t>(4 * names.size()) + (shape >> 4) * 4;
  testing::RecordingBytes file(testing::variable_layout(names, length), {0, 0});
  std::vector<std::byte> frame(static_cast<std::size_t>(length));
  std::vector<std::byte> previous(frame.size());
  std::int64_t now = 1'000'000'000;
  std::int32_t tick = 0;
  bool chunk_has_frame = false;
  Built built;
  while (!in.done()) {
    const std::uint8_t op = in.byte();
    // Mostly forward by up to a quarter of a second; now and then anywhere.
    if (op & 0x80) {
      now = in.number<std::int64_t>();
    } else {
      now += std::int64_t{in.byte()} * 1'000'000;
    }
    const CaptureTime time{now, 1'798'000'000'000'000'000 + (now >> 1)};
    switch (op & 7) {
      case 0:
      case 1:
      case 2: {  // a frame: the lap moves on or back, its time comes or not
        const auto lap = static_cast<std::int32_t>(in.byte() % 8);
        const float last_lap_time = in.byte() % 4 == 0 ? 0.0f : 60.0f + in.byte();
        std::memcpy(frame.data(), &++tick, 4);
        std::memcpy(frame.data() + 4, &lap, 4);
        std::memcpy(frame.data() + 8, &last_lap_time, 4);
        if (frame.size() > 12) frame[12] = std::byte{in.byte()};
        // A chunk's first frame is whole, as a writer makes it, unless the input insists.
        const bool whole = (op & 0x40) != 0 || (!chunk_has_frame && (op & 0x20) == 0);
        chunk_has_frame = true;
        std::vector<std::byte> stored = frame;
        if (!whole) {
          for (std::size_t i = 0; i < stored.size(); ++i) stored[i] ^= previous[i];
        }
        file.frame(time, tick, stored, whole ? 0 : 1);
        previous = frame;
        break;
      }
      case 3:
        file.state(time, state_text(in, static_cast<double>(time.wall_ns) / 1e9));
        break;
      case 4:
        file.marker(time, static_cast<std::uint8_t>(1 + in.byte() % 3), in.byte());
        break;
      case 5:
        file.session_info(time, in.byte(), "WeekendInfo:\n TrackName: " + in.text(32) + "\n");
        break;
      case 6:  // a new chunk begins with a whole frame
        file.close_chunk();
        chunk_has_frame = false;
        break;
      case 7:
        built.lap = in.byte() % 8;
        built.occurrence = 1 + in.byte() % 3;
        built.from_seconds = in.byte() * 0.1;
        break;
    }
  }
  built.bytes = file.finish((shape & 8) != 0);
  return built;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in({data, size});
  const Built built = build(in);
  fuzzing::run_replay(std::as_bytes(std::span(built.bytes.data(), built.bytes.size())), built.lap,
                      built.occurrence, built.from_seconds);
  return 0;
}
