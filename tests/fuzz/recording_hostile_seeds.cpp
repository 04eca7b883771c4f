// Writes the hostile recordings of the replay's corpus: files a writer never
// makes, each within the format's field ranges, that once cost the reader
// far more than their size or overflowed its time arithmetic. Run by hand
// with the corpus folder as its argument; bench/ and the tests read them too.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "platform/telemetry_memory_layout.h"
#include "recording_bytes.h"

using namespace quorvant;
using namespace quorvant::testing;
using recording::CaptureTime;

namespace {

constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kWall = 1'798'000'000'000'000'000;

CaptureTime at(double seconds) {
  const auto ns = static_cast<std::int64_t>(seconds * 1e9);
  return {ns, kWall + ns};
}

std::vector<std::byte> lap_frame(std::int32_t lap, float last_lap_time, std::size_t size = 12) {
  std::vector<std::byte> frame(size);
  std::memcpy(frame.data() + 4, &lap, 4);
  std::memcpy(frame.data() + 8, &last_lap_time, 4);
  return frame;
}

const std::vector<std::string> kLapVariables = {"SessionTick", "Lap", "LapLastLapTime"};

// One state record of 160 MiB, compressed to a few kB.
std::string huge_state() {
  RecordingBytes file(variable_layout(kLapVariables), at(0));
  file.frame(at(0), 1, lap_frame(1, 0));
  file.state(at(0),
             "{\"session_active\": true, \"x\": \"" + std::string((160u << 20) - 200, ' ') + "\"}");
  return file.finish();
}

// Twenty chunks of one 64 MiB frame each (one float variable of 16 M values).
std::string huge_frames() {
  RecordingBytes file(variable_layout({"Lap"}, 64 << 20), at(0));
  const std::vector<std::byte> frame(64u << 20);
  for (int i = 0; i < 20; ++i) file.frame(at(i), i + 1, frame).close_chunk();
  return file.finish();
}

// A 64 MiB buffer of one variable of 16 M floats, its values changing, which
// a daemon fed by the replay would serve as a document of 84 MB.
std::string one_huge_variable() {
  recording::VariableLayout layout = variable_layout({"Values"}, 64 << 20);
  const std::int32_t count = 16 << 20;
  std::memcpy(layout.variable_headers.data() + platform::telemetry_layout::kCountInVariable, &count,
              4);
  RecordingBytes file(layout, at(0));
  std::vector<std::byte> frame(64u << 20);
  for (int i = 0; i < 4; ++i) {
    for (std::size_t at_byte = 0; at_byte < frame.size(); at_byte += 4099) {
      frame[at_byte] = static_cast<std::byte>(i + at_byte);
    }
    file.frame(at(i), i + 1, frame).close_chunk();
  }
  return file.finish();
}

// A session info of 13 MB: one section of 700,000 keys.
std::string wide_session_info() {
  RecordingBytes file(variable_layout(kLapVariables), at(0));
  std::string text = "WeekendInfo:\n TrackName: wide\n";
  for (int i = 0; i < 700'000; ++i) text += " Key" + std::to_string(i) + ": value\n";
  file.session_info(at(0), 1, text);
  for (int i = 0; i < 20; ++i) file.frame(at(i * 0.05), i + 1, lap_frame(1, 0));
  return file.finish();
}

// Sixteen revisions of a 16 MiB session info, one a chunk.
std::string many_large_session_infos() {
  RecordingBytes file(variable_layout(kLapVariables), at(0));
  const std::string text = "WeekendInfo:\n TrackName: large\n" + std::string((16u << 20) - 40, '#');
  for (int i = 0; i < 16; ++i) {
    file.session_info(at(i), i + 1, text).frame(at(i), i + 1, lap_frame(1, 0)).close_chunk();
  }
  return file.finish();
}

// A chunk of 160 MiB of markers, six million records.
std::string chunk_of_markers() {
  RecordingBytes file(variable_layout(kLapVariables), at(0));
  file.frame(at(0), 1, lap_frame(1, 0));
  for (int i = 0; i < ((160 << 20) - 100) / 26; ++i) file.marker(at(0), 3, 1);
  return file.finish();
}

// Times at both ends of the range, in one file and across chunks.
std::string extreme_times() {
  RecordingBytes file(variable_layout(kLapVariables),
                      {std::numeric_limits<std::int64_t>::min(), 0});
  const CaptureTime lowest{std::numeric_limits<std::int64_t>::min(),
                           std::numeric_limits<std::int64_t>::min()};
  const CaptureTime highest{std::numeric_limits<std::int64_t>::max(),
                            std::numeric_limits<std::int64_t>::max()};
  file.frame(lowest, 1, lap_frame(1, 0)).state(lowest, "{\"session_active\": true}");
  file.frame(lowest, 2, lap_frame(2, 3e38f)).close_chunk();
  file.frame(highest, 3, lap_frame(3, 1e30f)).state(highest, "{\"session_active\": false}");
  return file.finish();
}

void write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  std::printf("%s: %zu bytes\n", path.string().c_str(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  write(folder / "hostile-state-160mib", huge_state());
  write(folder / "hostile-frames-64mib", huge_frames());
  write(folder / "hostile-session-info-700k-keys", wide_session_info());
  write(folder / "hostile-one-variable-16m-floats", one_huge_variable());
  write(folder / "hostile-session-info-16mib-x16", many_large_session_infos());
  write(folder / "hostile-chunk-of-markers", chunk_of_markers());
  write(folder / "hostile-extreme-times", extreme_times());
  return 0;
}
