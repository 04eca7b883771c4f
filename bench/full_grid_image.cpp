/*
 * Builds a repeatable, heavy race for the benchmarks: a list of variables, random values from
 * fixed seeds and session info with many drivers, all written through a TelemetryMemoryWriter.
 * start_race() brings the memory to its first published state, and move_values() changes part of
 * it for each later tick. Two paths share these helpers. full_grid_snapshots() owns an image and
 * reads it back into snapshots, while FullGridSimulator writes into the caller's memory and leaves
 * the reading to others. On both paths the values are written with the same variable list that
 * laid out the memory, so each name and element index exists there.
 */
#include "full_grid_image.h"

#include <algorithm>
#include <iterator>
#include <random>

#include "platform/telemetry_memory_simulator.h"
#include "telemetry/read_snapshot.h"

using namespace quorvant;
using namespace quorvant::core;
using namespace quorvant::platform;
using namespace quorvant::telemetry;
using namespace quorvant::telemetry_writer;
using namespace quorvant::testing;

namespace {

constexpr int kCars = 64;
constexpr int kVariables = 300;

std::vector<TelemetryVariableSpec> full_grid_variables() {
  auto variables = variable_specs_from_json(fixture_json("simulator/variables.json"));
  const TelemetryValueType types[] = {TelemetryValueType::float32, TelemetryValueType::integer,
                                      TelemetryValueType::boolean, TelemetryValueType::float32};
  // Tops the recorded list up to 300: from 205 variables, i runs from 0 to 94 and adds 95 arrays.
  // The types repeat every four, so about half of the added ones are float32. A fixture that
  // already has 300 or more gets none.
  for (int i = 0; variables.size() < kVariables; ++i) {
    variables.emplace_back("CarIdxExtra" + std::to_string(i), types[i % 4], kCars);
  }
  return variables;
}

// Every value of every variable set to something that is not round.
void stage_busy_values(TelemetryMemoryWriter& writer,
                       const std::vector<TelemetryVariableSpec>& variables) {
  // The fixed seed gives the same values on each run, so that runs can be compared.
  std::mt19937 random(42);
  std::uniform_real_distribution<double> value(-5000.0, 5000.0);
  for (const auto& variable : variables) {
    for (int i = 0; i < variable.count; ++i) writer.set_element(variable.name, i, value(random));
  }
}

// Step `step` of a race: new values for one variable in `moved_every`.
void move_values(TelemetryMemoryWriter& writer, const std::vector<TelemetryVariableSpec>& variables,
                 int step, int moved_every) {
  // Seeded by the step, so a given step writes the same values whatever was written before it.
  std::mt19937 random(42 + static_cast<unsigned>(step));
  std::uniform_real_distribution<double> value(-5000.0, 5000.0);
  // The starting point rotates, so each variable gets its turn once in moved_every steps. With
  // moved_every 4, step 5 starts at 5 % 4 = 1 and moves variables 1, 5, 9 and so on; step 6 starts
  // at 2. moved_every must be at least 1, as it is a divisor and the stride.
  for (std::size_t v = static_cast<std::size_t>(step % moved_every); v < variables.size();
       v += static_cast<std::size_t>(moved_every)) {
    for (int e = 0; e < variables[v].count; ++e) {
      writer.set_element(variables[v].name, static_cast<std::size_t>(e), value(random));
    }
  }
}

// A full grid laid out in `writer`'s memory: busy values, the 60-driver
// session info, published and connected.
void start_race(TelemetryMemoryWriter& writer,
                const std::vector<TelemetryVariableSpec>& variables) {
  stage_busy_values(writer, variables);
  // Must follow the busy values, which would otherwise overwrite it with a random number. Index 7
  // is among the 60 drivers (0 to 59) published below.
  writer.set_value("PlayerCarIdx", 7);
  writer.publish_tick();
  writer.publish_session_info(session_info_with_drivers(60));
  writer.set_connected(true);
}

// The text is pasted into YAML, where indentation carries meaning: the dash opens a list item and
// the fields line up under CarIdx. The final newline lets entries be joined as they are. Name,
// team, number and UserID derive from `car` and so differ per driver: car 7 gets UserID 90007.
std::string driver_entry(int car) {
  const std::string n = std::to_string(car);
  return " - CarIdx: " + n + "\n   UserName: Driver Number " + n +
         "\n   AbbrevName: \n   Initials: \n   UserID: " + std::to_string(90000 + car) +
         "\n   TeamID: 0\n   TeamName: Team " + n + "\n   CarNumber: \"" + n +
         "\"\n   CarNumberRaw: " + n +
         "\n   CarPath: fordgt gt3\n   CarClassID: 0\n   CarID: 59\n"
         "   CarScreenName: Ford GT GT3\n   CarScreenNameShort: Ford GT GT3\n"
         "   CarClassShortName: \n   CarClassRelSpeed: 0\n   CarClassLicenseLevel: 0\n"
         "   CarClassMaxFuelPct: 1.000 %\n   CarClassWeightPenalty: 0.000 kg\n"
         "   CarClassColor: 0xffffff\n   IRating: 1\n   LicLevel: 1\n   LicSubLevel: 1\n"
         "   LicString: R 0.01\n   LicColor: 0x0153db\n   IsSpectator: 0\n"
         "   CarDesignStr: 0,ffffff,000000,000000\n   HelmetDesignStr: 60,eeeeee,003180,000000\n"
         "   SuitDesignStr: 2,000000,000000,feec04\n"
         "   CarNumberDesignStr: 0,ffffff,777777,000000\n   CarSponsor_1: 0\n"
         "   CarSponsor_2: 109\n";
}

}  // namespace

std::string session_info_with_drivers(int drivers) {
  std::string yaml = fixture_text("simulator/session-info.yaml");
  // Cuts from just after the list's heading to the newline before SplitTimeInfo, which stays in
  // place. Whatever lies between is replaced, not merely the driver entries. Both marks must be in
  // the fixture, as the results of find() are used directly.
  const std::size_t start = yaml.find(" Drivers:\n") + std::string(" Drivers:\n").size();
  const std::size_t end = yaml.find("\nSplitTimeInfo:");
  std::string list;
  for (int car = 0; car < drivers; ++car) list += driver_entry(car);
  return yaml.replace(start, end - start, list);
}

std::unique_ptr<TelemetryImage> full_grid_image() {
  auto variables = full_grid_variables();
  auto image = std::make_unique<TelemetryImage>(variables);
  start_race(image->writer(), variables);
  return image;
}

std::vector<Snapshot> full_grid_snapshots(int count, int moved_every) {
  const auto variables = full_grid_variables();
  const auto image = full_grid_image();
  MemoryImageSimulator sim(image->memory());
  const Json bindings = typical_bindings();
  std::vector<Snapshot> snapshots;
  for (int i = 0; i < count; ++i) {
    // The first snapshot shows the race as start_race() left it. Later ones move values and then
    // publish, so that each read meets a new tick: a count of 3 runs steps 1 and 2.
    if (i != 0) {
      move_values(image->writer(), variables, i, moved_every);
      image->writer().publish_tick();
    }
    SnapshotReading reading = read_snapshot(sim, bindings);
    // Replaces what was read from the random values, so the lap number is the same in each
    // snapshot.
    reading.telemetry["session_lap_num"] = 3;
    snapshots.push_back(
        Snapshot{std::make_shared<const Json>(std::move(reading.telemetry)), reading.raw});
  }
  return snapshots;
}

std::size_t FullGridSimulator::image_size() {
  return TelemetryMemoryWriter::image_size(full_grid_variables());
}

// Delegates so that the list is built once and then serves both the layout and the choice of
// arrays.
FullGridSimulator::FullGridSimulator(std::span<std::byte> memory)
    : FullGridSimulator(memory, full_grid_variables()) {}

FullGridSimulator::FullGridSimulator(std::span<std::byte> memory,
                                     const std::vector<TelemetryVariableSpec>& variables)
    : writer_(memory, variables) {
  start_race(writer_, variables);
  // Keeps the variables with more than one element. step() draws from these alone, so single
  // values stay as start_race() set them.
  std::copy_if(variables.begin(), variables.end(), std::back_inserter(arrays_),
               [](const TelemetryVariableSpec& variable) { return variable.count > 1; });
}

void FullGridSimulator::step(int moved_every) {
  // The counter goes up first, so the first call is step 1, as in full_grid_snapshots(). The
  // values are written before the tick that announces them.
  move_values(writer_, arrays_, ++steps_, moved_every);
  writer_.publish_tick();
}

Json typical_bindings() {
  Json bindings = Json::object();
  const char* actions[] = {
      "ignition",    "starter",        "pit_limiter",    "exit_car",      "tow",
      "reset_car",   "look_left",      "look_right",     "headlights",    "wipers",
      "pit_request", "black_box_next", "black_box_prev", "brake_bias_up", "brake_bias_down",
      "tc_up",       "tc_down",        "abs_up",         "abs_down",      "camera_next"};
  int key = 0;
  for (const char* action : actions) {
    // Every third key gets the modifier: key 0 gives "ctrl+a", 1 gives "b", 3 gives "ctrl+d", and
    // the twentieth action ends at "t". A list longer than 26 would run past "z".
    bindings[action] = std::string(key % 3 == 0 ? "ctrl+" : "") + static_cast<char>('a' + key);
    ++key;
  }
  return bindings;
}
