// Writes small real recordings for the recording-reader corpus: run by hand
// with the corpus folder as its argument.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/output_file.h"
#include "platform/telemetry_memory_simulator.h"
#include "recording/recording_file_writer.h"
#include "telemetry_image.h"

using namespace quorvant;
using namespace quorvant::recording;

namespace {

struct Seed {
  const char* name;
  int frames;
  std::size_t cut;  // 0: whole
};

// A telemetry image serves as the source: each pass sets values in it, publishes a tick, freezes
// the simulator and hands the resulting capture to the recording writer, so the file holds frames
// read back from memory.
void write_seed(const std::filesystem::path& folder, const Seed& seed) {
  using platform::TelemetryValueType;
  testing::TelemetryImage image({{"SessionTime", TelemetryValueType::float64},
                                 {"Lap", TelemetryValueType::integer},
                                 {"LapLastLapTime", TelemetryValueType::float32},
                                 {"Speed", TelemetryValueType::float32}});
  platform::MemoryImageSimulator simulator(image.memory());
  image.writer().set_connected(true);
  image.writer().publish_session_info("WeekendInfo:\n TrackName: seed\n");
  // Session info and a first tick are published before the first freeze, because the layout and
  // session info text for the recording are taken from that capture.
  image.writer().publish_tick();
  simulator.freeze();
  const auto& layout = *simulator.capture().layout;
  const std::filesystem::path path = folder / seed.name;
  std::filesystem::remove(path);
  {
    // The writer lives in its own block, so it is destroyed before the file is measured and
    // perhaps shortened below.
    RecordingFileWriter writer(platform::create_new_file(path),
                               {layout.version, layout.tick_rate, layout.buffer_length,
                                layout.variable_count, layout.variable_headers},
                               {0, 0}, {250'000'000, std::size_t{16} << 20});
    writer.write_session_info({0, 0}, 1, simulator.capture().session_info->text);
    for (int i = 0; i < seed.frames; ++i) {
      // Both clocks advance 50 ms a frame, in step with SessionTime: frame 19 is at 950 ms.
      const CaptureTime time{i * 50'000'000LL, 1'798'000'000'000'000'000LL + i * 50'000'000LL};
      image.writer().set_value("SessionTime", i * 0.05);
      // Eight frames make a lap: frames 0 to 7 are lap 1, 8 to 15 lap 2, 16 to 19 lap 3. The lap
      // time of 0.4 s is 8 times 0.05 s.
      image.writer().set_value("Lap", 1 + i / 8);
      image.writer().set_value("LapLastLapTime", i >= 8 ? 0.4 : 0.0);
      image.writer().set_value("Speed", 30.0 + i);
      image.writer().publish_tick();
      simulator.freeze();
      // Markers precede the frame that shares their time; a two-frame seed ends before any of
      // them.
      if (i == 5) writer.write_marker(time, MarkerKind::simulator_disconnected);
      if (i == 6) writer.write_marker(time, MarkerKind::simulator_reconnected);
      if (i == 7) writer.write_marker(time, MarkerKind::frames_dropped, 3);
      const auto capture = simulator.capture();
      writer.write_frame(time, capture.tick_count, capture.frame->bytes());
      // States follow frames 0, 4, 8, 12 and 16; the session turns active at 12, since 8 is not
      // above 8.
      if (i % 4 == 0) {
        writer.write_state(time, "{\"session_active\": " + std::string(i > 8 ? "true" : "false") +
                                     ", \"last_lap_completed\": null}");
      }
    }
    writer.finish();
  }
  // Cutting after finish() removes the tail of a completed recording. The cut must stay below the
  // file's size, as the subtraction is unsigned.
  if (seed.cut != 0)
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - seed.cut);
  std::printf("%s: %ju bytes\n", path.string().c_str(),
              static_cast<std::uintmax_t>(std::filesystem::file_size(path)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
    return 2;
  }
  const Seed seeds[] = {{"two-frames", 2, 0}, {"laps-and-markers", 20, 0}, {"cut-short", 20, 120}};
  for (const Seed& seed : seeds) write_seed(argv[1], seed);
  return 0;
}
