// Writes the seed images of the memory-image corpus into the folder named on
// the command line: small images made by the daemon's own writer, so the
// fuzzer starts from blocks whose header, variable table, buffers and
// session info all hold together.

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "alias_bomb.h"
#include "base/json.h"
#include "fixture_files.h"
#include "platform/telemetry_memory_layout.h"
#include "telemetry_image.h"
#include "telemetry_writer/telemetry_memory_writer.h"

using namespace quorvant;
using namespace quorvant::platform;
using namespace quorvant::telemetry_writer;
using namespace quorvant::testing;

namespace fs = std::filesystem;

namespace {

// The variables the telemetry record reads, as the recorded session has them.
const char* const kRecordVariables[] = {
    "RPM",       "Speed",        "Gear",      "Lap",       "LapCurrentLapTime", "LapLastLapTime",
    "IsOnTrack", "PlayerCarIdx", "FuelLevel", "WaterTemp", "SessionState",      "CarIdxLap"};

// About 300 bytes of text, so it fits the 1024-byte session info capacity that small_options sets.
// The empty TrackConfigName and the nested lists give the seed a blank value and two levels of
// nesting.
constexpr const char* kSessionInfo =
    "---\n"
    "WeekendInfo:\n"
    " TrackName: monza full\n"
    " TrackDisplayName: Autodromo Nazionale Monza\n"
    " TrackConfigName: \n"
    "SessionInfo:\n"
    " Sessions:\n"
    " - SessionNum: 0\n"
    "   SessionType: Offline Testing\n"
    "DriverInfo:\n"
    " DriverCarIdx: 0\n"
    " Drivers:\n"
    " - CarIdx: 0\n"
    "   CarScreenName: Mazda MX-5 Cup\n"
    "   CarPath: mx5 mx52016\n"
    "...\n";

// Takes each variable's description from the recorded table. There is no test for an absent name
// here, so whatever is added to kRecordVariables must also be in variables.json.
std::vector<TelemetryVariableSpec> record_variables() {
  const Json table = fixture_json("simulator/variables.json");
  Json chosen = Json::object();
  for (const char* name : kRecordVariables) chosen[name] = table.at(name);
  return variable_specs_from_json(chosen);
}

TelemetryImageOptions small_options(int buffers) {
  TelemetryImageOptions options;
  options.buffer_count = buffers;
  options.session_info_capacity = 1024;
  return options;
}

// Writes the whole memory block byte for byte. Binary mode matters on Windows, where text mode
// would expand every newline byte and shift the offsets stored in the image. An existing file of
// that name is replaced.
void save(const fs::path& folder, const std::string& name, const TelemetryImage& image) {
  std::ofstream out(folder / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.memory().data()),
            static_cast<std::streamsize>(image.memory().size()));
}

// Values are staged first and then published as a tick, so the tick carries them. The image is
// saved last, once the session info and the connected state are in it.
void write_recorded_tick(const fs::path& folder) {
  TelemetryImage image(record_variables(), small_options(3));
  const Json recorded = fixture_json("simulator/telemetry-sample.json")["values"];
  Json values = Json::object();
  for (const char* name : kRecordVariables) {
    // A variable without a recorded value is left out here but keeps its entry in the image's
    // variable table, which record_variables builds from the full list.
    if (recorded.contains(name)) values[name] = recorded[name];
  }
  stage_recorded_values(image.writer(), values);
  image.writer().publish_tick();
  image.writer().publish_session_info(kSessionInfo);
  image.writer().set_connected(true);
  save(folder, "recorded-tick", image);
}

// One variable for each of six value types, plus an array of four integers. Only Gear and RPM are
// given values.
void write_every_type(const fs::path& folder) {
  TelemetryImage image({{"Letter", TelemetryValueType::character},
                        {"OnTrack", TelemetryValueType::boolean},
                        {"Gear", TelemetryValueType::integer},
                        {"Flags", TelemetryValueType::bit_field},
                        {"RPM", TelemetryValueType::float32},
                        {"SessionTime", TelemetryValueType::float64},
                        {"CarIdxLap", TelemetryValueType::integer, 4}},
                       small_options(2));
  image.writer().set_value("Gear", 3);
  image.writer().set_value("RPM", 5400.5);
  // Three ticks over two buffers bring the rotation back to a buffer that was already used.
  for (int tick = 0; tick < 3; ++tick) image.writer().publish_tick();  // the buffers rotate
  // Unlike kSessionInfo, this text has no document markers and holds a character outside ASCII.
  image.writer().publish_session_info("WeekendInfo:\n TrackName: Jos\u00E9\n");
  image.writer().set_connected(true);
  save(folder, "every-type", image);
}

// 16 KB whose session info expands to 60 MB through aliases.
void write_alias_bomb(const fs::path& folder) {
  TelemetryImageOptions options = small_options(2);
  options.session_info_capacity = 7600;  // two areas: a 16 KB image in all
  TelemetryImage image({{"Speed", TelemetryValueType::float32}}, options);
  image.writer().publish_tick();
  image.writer().publish_session_info(alias_bomb_session_info());
  image.writer().set_connected(true);
  save(folder, "alias-bomb", image);
}

// Past the reader's bounds: a buffer length over 4 MiB, a session-info area
// over 16 MiB (both in a small image, as a lying header gives them), and a
// variable whose 110,000 characters could write more than 1 MiB of text.
void write_past_the_bounds(const fs::path& folder) {
  {
    TelemetryImage image({{"Speed", TelemetryValueType::float32}}, small_options(2));
    image.writer().publish_tick();
    image.writer().set_connected(true);
    image.poke_i32(telemetry_layout::kBufferLengthAt, (4 << 20) + 1);
    save(folder, "buffer-past-the-bound", image);
  }
  {
    TelemetryImage image({{"Speed", TelemetryValueType::float32}}, small_options(2));
    image.writer().publish_tick();
    image.writer().publish_session_info(kSessionInfo);
    image.writer().set_connected(true);
    image.poke_i32(telemetry_layout::kSessionInfoLengthAt, (16 << 20) + 1);
    save(folder, "session-info-area-past-the-bound", image);
  }
  {
    TelemetryImage image({{"Letters", TelemetryValueType::character, 110'000}}, small_options(2));
    image.writer().publish_tick();
    image.writer().set_connected(true);
    save(folder, "member-past-the-bound", image);
  }
}

// Nothing is staged, published or connected, so the file holds the image just as its constructor
// left it.
void write_disconnected(const fs::path& folder) {
  TelemetryImage image({{"Speed", TelemetryValueType::float32}}, small_options(4));
  save(folder, "disconnected-untouched", image);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " FOLDER\n";
    return 2;
  }
  const fs::path folder(argv[1]);
  fs::create_directories(folder);
  write_recorded_tick(folder);
  write_every_type(folder);
  write_disconnected(folder);
  write_alias_bomb(folder);
  write_past_the_bounds(folder);
  return 0;
}
