/*
 * Checks how a simulator's telemetry memory becomes a snapshot, made of a fixed record and a raw
 * map of all variables and session sections. A test fills a memory image through its writer,
 * publishes the change, and lets a simulator object over that memory be read. The raw map's direct
 * JSON writer is held against the text of its own tree, and the reusable SnapshotReader against
 * the one-off read_snapshot. Values must be set before publish_tick, and the read comes after it.
 */
#include "telemetry/read_snapshot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/json_writer.h"
#include "fake_simulator.h"
#include "platform/telemetry_memory_simulator.h"
#include "telemetry_image.h"

using namespace quorvant;
using namespace quorvant::core;
using namespace quorvant::platform;
using namespace quorvant::telemetry;
using namespace quorvant::testing;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// One binding is a plain key and one a key with a modifier; the record should carry both through
// as they are.
const Json kBindings = {{"ignition", "i"}, {"exit_car", "shift+r"}};

// The text of the error that read_snapshot fails with; "" when it succeeds.
std::string failure_of(SimulatorInterface& sim) {
  // Other exception types pass through and fail the test. An error with an empty text would look
  // like success here.
  try {
    read_snapshot(sim, kBindings);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

// Parses the written text back, so the checks apply to what is sent out and not to the tree in
// memory.
Json written(const RawVariableMap& raw) {
  std::string out;
  raw.write_json(out);
  return Json::parse(out);
}

TEST(ReadSnapshot, RecordedSessionGivesItsRecord) {
  auto image = recorded_session_image();
  FakeSimulator sim(image->memory());

  const SnapshotReading reading = read_snapshot(sim, kBindings);

  const Json expected = {
      {"rpm", 300.0},
      {"speed", 0},
      {"gear", 0},
      {"fuel_level", 0},
      {"oil_temp_c", 77.0},
      {"water_temp_c", 77.0},
      {"track_temp_c", 31.744781494140625},
      {"air_temp_c", 27.22222328186035},
      {"is_on_track", false},
      {"is_in_pit_stall", false},
      {"session_state", 0},  // recorded as a name, so the image holds 0
      {"lap", 0},
      {"lap_time", 0},
      {"best_lap", 0},
      {"lap_delta_best", 0},
      {"live_lap_num", 0},
      {"live_lap_time", 0},
      {"live_lap_delta", 0},
      {"bindings", kBindings},
      {"track_name", "Autodromo Nazionale Monza"},
      {"track_layout", nullptr},
      {"car_name", "Ford GT GT3"},
  };
  // Comparing the trees treats 0 and 0.0 as equal. The text comparison after it tells them apart,
  // which matters because zero values in the record become the integer 0 while others, such as
  // 300.0, stay floating point.
  EXPECT_EQ(reading.telemetry, expected);
  EXPECT_EQ(to_json_text(reading.telemetry), to_json_text(expected));
}

TEST(ReadSnapshot, RawMapHoldsEveryVariableAndTheThreeSections) {
  auto image = recorded_session_image();
  FakeSimulator sim(image->memory());

  const SnapshotReading reading = read_snapshot(sim, kBindings);
  const Json raw = reading.raw->to_json();

  // 205 variables and three sections. The test stops here on a mismatch, because the lines below
  // index into the map.
  ASSERT_EQ(raw.size(), 205u + 3u);
  EXPECT_EQ(raw.begin().key(), "SessionTime");
  EXPECT_EQ(raw["FrameRate"], Json(203.54849243164062));
  EXPECT_EQ(raw["CarIdxLap"].size(), 64u);
  EXPECT_EQ(raw["CarIdxLap"][0], Json(-1));
  EXPECT_EQ(raw["IsReplayPlaying"], Json(true));
  // The JSON library keeps signed and unsigned integers apart; a bit field must be unsigned, or a
  // set top bit would turn it negative.
  EXPECT_TRUE(raw["SessionFlags"].is_number_unsigned());
  EXPECT_EQ(raw["WeekendInfo"]["TrackID"], Json(239));
  EXPECT_EQ(raw["DriverInfo"]["Drivers"][0]["CarNumber"], Json("37"));
  EXPECT_EQ(raw["SessionInfo"]["Sessions"][0]["ResultsAverageLapTime"], Json(-1.0));
  // Collects the keys in the map's own order, to show that the sections come after all the
  // variables.
  const auto keys = [&] {
    std::vector<std::string> names;
    for (const auto& [name, value] : raw.items()) names.push_back(name);
    return names;
  }();
  EXPECT_EQ(std::vector<std::string>(keys.end() - 3, keys.end()),
            (std::vector<std::string>{"WeekendInfo", "DriverInfo", "SessionInfo"}));
}

TEST(ReadSnapshot, RawMapWritesTheSameJsonAsItsTree) {
  auto image = recorded_session_image();
  // JSON has no form for NaN or infinity. Both are written as 0.0, and the direct writer has to do
  // this exactly as the tree's text does.
  image->writer().set_value("RPM", std::numeric_limits<double>::quiet_NaN());
  image->writer().set_value("SessionTime", kInf);
  image->writer().publish_tick();
  FakeSimulator sim(image->memory());

  const SnapshotReading reading = read_snapshot(sim, kBindings);
  std::string fast;
  reading.raw->write_json(fast);

  EXPECT_EQ(fast, to_json_text(reading.raw->to_json()));
  EXPECT_NE(fast.find("\"FrameRate\": 203.54849243164062"), std::string::npos);
  EXPECT_NE(fast.find("\"RPM\": 0.0"), std::string::npos);
  EXPECT_NE(fast.find("\"SessionTime\": 0.0"), std::string::npos);
}

// Arrays of every type, longer than the writer's chunks, with values at the
// edges of their types: the text is that of the tree.
TEST(ReadSnapshot, LongArraysOfEveryTypeWriteTheJsonOfTheirTree) {
  // Mixes long arrays, a short one and single values, so that the change from one variable to the
  // next is covered as well as the inside of an array.
  const std::vector<TelemetryVariableSpec> variables = {
      {"Flags", TelemetryValueType::boolean, 600}, {"Laps", TelemetryValueType::integer, 600},
      {"Bits", TelemetryValueType::bit_field, 3},  {"Speeds", TelemetryValueType::float32, 600},
      {"Times", TelemetryValueType::float64, 257}, {"Gear", TelemetryValueType::integer},
      {"Fuel", TelemetryValueType::float32}};
  TelemetryImage image(variables);
  for (std::size_t i = 0; i < 600; ++i) {
    // Runs from about -3.7e8 at i = 0 through 0 at i = 300 to about 3.7e8. Scaled below, it gives
    // speeds between about -0.37 and 0.37 and times as small as about 1e-292, which need an
    // exponent in the text.
    const double wide = (static_cast<double>(i) - 300) * 1234567.891;
    image.writer().set_element("Flags", i, static_cast<double>(i % 3 == 0));
    // Even elements hold the smallest 32-bit integer and odd ones count down from the largest, so
    // i = 1 gives 2147483646. Neighbours thus differ in sign and sometimes in length.
    image.writer().set_element("Laps", i, i % 2 == 0 ? -2147483648.0 : 2147483647.0 - i);
    // Every seventh element is minus infinity, so values without a JSON form stand in the middle
    // of an array.
    image.writer().set_element("Speeds", i, i % 7 == 0 ? -kInf : wide * 1e-9);
    // Times has only 257 elements, hence the bound. The negative zero checks that both ways of
    // writing treat its sign alike.
    if (i < 257) image.writer().set_element("Times", i, i == 5 ? -0.0 : wide * 1e-300);
  }
  // All 32 bits are set, which would read as -1 if the value were taken as signed. The other two
  // elements are left unset and come out as 0.
  image.writer().set_element("Bits", 0, 4294967295.0);
  image.writer().set_value("Gear", -1);
  // A 32-bit float cannot hold 1e20 exactly. The nearest value, widened to double, is what the
  // text below shows as 1.0000000200408773e+20.
  image.writer().set_value("Fuel", 1e20);
  image.writer().publish_tick();
  image.writer().set_connected(true);
  FakeSimulator sim(image.memory());

  const SnapshotReading reading = read_snapshot(sim, kBindings);
  std::string fast;
  reading.raw->write_json(fast);

  EXPECT_EQ(fast, to_json_text(reading.raw->to_json()));
  EXPECT_NE(fast.find(R"("Bits": [4294967295, 0, 0])"), std::string::npos);
  EXPECT_NE(fast.find(R"("Gear": -1, "Fuel": 1.0000000200408773e+20)"), std::string::npos);
}

TEST(ReadSnapshot, NanRpmStaysInTheRecordAndIsWrittenAsZero) {
  auto image = recorded_session_image();
  image->writer().set_value("RPM", std::numeric_limits<double>::quiet_NaN());
  image->writer().publish_tick();
  FakeSimulator sim(image->memory());

  const SnapshotReading reading = read_snapshot(sim, kBindings);

  // NaN is not equal to itself, so a plain comparison would fail even when the value is right.
  EXPECT_TRUE(std::isnan(reading.telemetry["rpm"].get<double>()));
  EXPECT_NE(to_json_text(reading.telemetry).find("\"rpm\": 0.0"), std::string::npos);
}

TEST(ReadSnapshot, WithoutAListOfVariablesOnlySectionsAndDefaults) {
  auto image = recorded_session_image();
  FakeSimulator sim(image->memory());
  // Without the list no variable can be found, so the record falls back to its defaults, while the
  // sections are still read and still give the names.
  sim.offer_variable_list = false;

  const SnapshotReading reading = read_snapshot(sim, kBindings);

  const Json raw = written(*reading.raw);
  EXPECT_EQ(raw.size(), 3u);
  EXPECT_TRUE(raw.contains("WeekendInfo"));
  EXPECT_EQ(reading.telemetry["rpm"], Json(0));
  EXPECT_EQ(reading.telemetry["is_on_track"], Json(false));
  EXPECT_EQ(reading.telemetry["track_name"], Json("Autodromo Nazionale Monza"));
  EXPECT_EQ(reading.telemetry["car_name"], Json("Ford GT GT3"));  // PlayerCarIdx absent: car 0
}

TEST(ReadSnapshot, FailedSectionHasNoEntryAndTheReadGoesOn) {
  auto image = recorded_session_image();
  FakeSimulator sim(image->memory());
  sim.failing_sections = {"DriverInfo"};

  const SnapshotReading reading = read_snapshot(sim, kBindings);

  // A failed section is absent, not present with a null value, and the car name that depends on it
  // falls back to its default.
  EXPECT_FALSE(reading.raw->get("DriverInfo").has_value());
  EXPECT_FALSE(written(*reading.raw).contains("DriverInfo"));
  EXPECT_TRUE(reading.raw->get("WeekendInfo").has_value());
  EXPECT_EQ(reading.telemetry["car_name"], Json("Unknown Car"));
}

TEST(ReadSnapshot, SessionInfoYamlThatDoesNotParseFailsOnlyItsSection) {
  auto image = recorded_session_image();
  std::string yaml = fixture_text("simulator/session-info.yaml");
  // The 23 characters replaced are the whole entry. The second colon followed by a space makes the
  // line invalid YAML. If the fixture no longer holds this text, find gives npos and replace
  // throws, so the test cannot pass unnoticed with unchanged YAML.
  yaml.replace(yaml.find("UserName: Antti Pihlaja"), 23, "UserName: Team: Pihlaja");
  image->writer().publish_session_info(yaml);
  FakeSimulator sim(image->memory());

  const SnapshotReading reading = read_snapshot(sim, kBindings);

  EXPECT_FALSE(reading.raw->get("DriverInfo").has_value());
  EXPECT_EQ(reading.telemetry["car_name"], Json("Unknown Car"));
  EXPECT_EQ(reading.telemetry["track_name"], Json("Autodromo Nazionale Monza"));
  // The damage lies in the drivers' text, yet the other sections still parse, so one bad section
  // must not take the rest with it.
  EXPECT_TRUE(reading.raw->get("SessionInfo").has_value());
}

TEST(ReadSnapshot, UnguardedFailuresReachTheCaller) {
  auto image = recorded_session_image();
  FakeSimulator sim(image->memory());

  // The errors are set one at a time and reset before the next, so each message is known to come
  // from its own step: the freeze, the list, then the building of the record.
  sim.freeze_error = "memory gone";
  EXPECT_EQ(failure_of(sim), "memory gone");

  sim.freeze_error.reset();
  sim.list_error = "no list";
  EXPECT_EQ(failure_of(sim), "no list");

  sim.list_error.reset();
  // The record holds the current lap time as whole milliseconds too, and infinity has no such
  // value, so the read fails instead of giving a number.
  image->writer().set_value("LapCurrentLapTime", kInf);
  image->writer().publish_tick();
  EXPECT_THAT(failure_of(sim), ::testing::HasSubstr("milliseconds"));
}

TEST(ReadSnapshot, BrokenMemoryFailsTheFreezeWithItsReason) {
  auto image = recorded_session_image();
  image->poke_i32(32, 5);  // five buffers
  FakeSimulator sim(image->memory());

  EXPECT_THAT(failure_of(sim), ::testing::HasSubstr("5 data buffers"));
}

TEST(ReadSnapshot, SessionInfoChangeIsSeenByTheNextRead) {
  auto image = recorded_session_image();
  FakeSimulator sim(image->memory());
  EXPECT_EQ(read_snapshot(sim, kBindings).telemetry["track_name"],
            Json("Autodromo Nazionale Monza"));

  std::string yaml = fixture_text("simulator/session-info.yaml");
  // 43 is the length of the key and the name together, so the new line takes the old one's place
  // exactly.
  yaml.replace(yaml.find("TrackDisplayName: Autodromo Nazionale Monza"), 43,
               "TrackDisplayName: Circuit de Spa-Francorchamps");
  // The fixture has no value after this key, which is why its layout reads as null. Replacing the
  // 17 characters of key, colon and space with the same plus a name gives it a value.
  yaml.replace(yaml.find("TrackConfigName: "), 17, "TrackConfigName: Grand Prix");
  image->writer().publish_session_info(yaml);

  const Json telemetry = read_snapshot(sim, kBindings).telemetry;
  EXPECT_EQ(telemetry["track_name"], Json("Circuit de Spa-Francorchamps"));
  EXPECT_EQ(telemetry["track_layout"], Json("Grand Prix"));
}

// A writer of many snapshots keeps the sections' text in one memo: each map
// still writes exactly its own sections, before and after they change.
TEST(ReadSnapshot, MapsWrittenWithOneMemoWriteTheirOwnSections) {
  auto image = recorded_session_image();
  FakeSimulator sim(image->memory());
  // Writes without a memo, as the reference for the text written with one.
  const auto fresh = [](const RawVariableMap& raw) {
    std::string out;
    raw.write_json(out);
    return out;
  };
  // One memo serves both maps for the whole test, so text kept for one could wrongly turn up in
  // the other.
  SnapshotTextMemo memo;
  const auto with_memo = [&](const RawVariableMap& raw) {
    std::string out;
    raw.write_json(out, memo);
    return out;
  };

  const SnapshotReading monza = read_snapshot(sim, kBindings);
  EXPECT_EQ(with_memo(*monza.raw), fresh(*monza.raw));
  std::string yaml = fixture_text("simulator/session-info.yaml");
  yaml.replace(yaml.find("TrackDisplayName: Autodromo Nazionale Monza"), 43,
               "TrackDisplayName: Circuit de Spa-Francorchamps");
  image->writer().publish_session_info(yaml);
  const SnapshotReading spa = read_snapshot(sim, kBindings);

  const std::string spa_text = with_memo(*spa.raw);
  EXPECT_EQ(spa_text, fresh(*spa.raw));
  EXPECT_NE(spa_text.find("Circuit de Spa-Francorchamps"), std::string::npos);
  // Goes back to the older map after the newer one was written: a memo that did not check whose
  // sections it holds would give the Spa text here.
  EXPECT_EQ(with_memo(*monza.raw), fresh(*monza.raw));
  EXPECT_EQ(with_memo(*spa.raw), spa_text);
}

TEST(ReadSnapshot, SnapshotKeepsItsOwnFrameAndBindings) {
  auto image = recorded_session_image();
  FakeSimulator sim(image->memory());
  // A copy that can be changed after the first read, to show that the snapshot does not follow it.
  Json bindings = kBindings;
  const SnapshotReading first = read_snapshot(sim, bindings);

  bindings["ignition"] = "o";
  image->writer().set_value("RPM", 5000.0);
  image->writer().publish_tick();
  const SnapshotReading second = read_snapshot(sim, bindings);

  // The first snapshot is checked only after the second was read, so it must hold its own frame
  // and bindings and not look into the live memory.
  EXPECT_EQ(first.telemetry["bindings"]["ignition"], Json("i"));
  EXPECT_EQ(first.raw->get("RPM"), Json(300.0));
  EXPECT_EQ(second.raw->get("RPM"), Json(5000.0));
  EXPECT_EQ(second.telemetry["bindings"]["ignition"], Json("o"));
}

}  // namespace

namespace {

// One reader finds the record's variables once per table: a new table (here
// another simulator's, laid out otherwise) is taken up at once, and each
// record is the one read_snapshot builds.
TEST(SnapshotReader, FollowsEachNewVariableTable) {
  TelemetryImage first(
      {{"Speed", TelemetryValueType::float32}, {"Gear", TelemetryValueType::integer}});
  first.writer().set_value("Speed", 12.5);
  first.writer().set_value("Gear", 3);
  first.writer().publish_tick();
  // RPM stands first here, where the other table has Speed, so places remembered from the other
  // table would give a wrong speed.
  TelemetryImage second({{"RPM", TelemetryValueType::float32},
                         {"Filler", TelemetryValueType::float64, 7},
                         {"Speed", TelemetryValueType::float32}});
  second.writer().set_value("RPM", 6100.0);
  second.writer().set_value("Speed", 40.0);
  second.writer().publish_tick();
  MemoryImageSimulator first_sim(first.memory());
  MemoryImageSimulator second_sim(second.memory());

  SnapshotReader reader;
  // The first simulator comes twice, so going back to a table seen earlier is covered as well.
  for (MemoryImageSimulator* sim : {&first_sim, &second_sim, &first_sim}) {
    const Json record = reader.read(*sim, kBindings).telemetry;
    EXPECT_EQ(record, read_snapshot(*sim, kBindings).telemetry);
  }
  EXPECT_EQ(reader.read(second_sim, kBindings).telemetry["rpm"], Json(6100.0));
  const Json record = reader.read(first_sim, kBindings).telemetry;
  EXPECT_EQ(record["speed"], Json(12.5));
  EXPECT_EQ(record["gear"], Json(3));
  // This table has no RPM, so the default must come back and not the 6100 read from the other
  // simulator just before.
  EXPECT_EQ(record["rpm"], Json(0));
}

// The reader keeps the record's names while the sections and the player's car
// stay the same; a new session info or another player's car is seen at the
// next read, and each record is still the one read_snapshot builds.
TEST(SnapshotReader, NamesFollowTheSessionInfoAndThePlayersCar) {
  TelemetryImage image({{"PlayerCarIdx", TelemetryValueType::integer}});
  // Builds a minimal session info with two cars, so the track and the player's car can be changed
  // separately.
  const auto session_info = [](const std::string& track) {
    return "WeekendInfo:\n TrackDisplayName: " + track +
           "\nDriverInfo:\n Drivers:\n - CarIdx: 0\n   CarScreenName: Car A\n"
           " - CarIdx: 1\n   CarScreenName: Car B\n";
  };
  image.writer().publish_session_info(session_info("Monza"));
  image.writer().set_value("PlayerCarIdx", 0);
  image.writer().publish_tick();
  MemoryImageSimulator sim(image.memory());
  SnapshotReader reader;
  const auto names = [&] {
    const Json record = reader.read(sim, kBindings).telemetry;
    // read_snapshot keeps nothing between calls that the test relies on, so it serves as the
    // reference for the reader's kept names.
    EXPECT_EQ(record, read_snapshot(sim, kBindings).telemetry);
    return record["track_name"].get<std::string>() + " / " + record["car_name"].get<std::string>();
  };

  EXPECT_EQ(names(), "Monza / Car A");
  // Read again with nothing changed, so names kept by the reader must still be right.
  EXPECT_EQ(names(), "Monza / Car A");
  image.writer().set_value("PlayerCarIdx", 1);
  image.writer().publish_tick();
  EXPECT_EQ(names(), "Monza / Car B");
  // Only the session info changes now; the car index stays 1, so the car's name must stay while
  // the track's follows.
  image.writer().publish_session_info(session_info("Spa"));
  EXPECT_EQ(names(), "Spa / Car B");
}

}  // namespace
