/*
 * Checks the emulator's shared memory file from the other end, with the simulator interface the
 * daemon uses on Linux. A TelemetryPublisher writes the session text and telemetry frames to a
 * file, and a MappedFileSimulator opens the same path, freezes a frame and reads it back. The
 * publisher's lifetime stands for the simulator running: destroying it is quitting.
 */
#include "sim_emulator/telemetry_publisher.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/posix/mapped_file_simulator.h"
#include "sim_emulator/car.h"
#include "sim_emulator/session_info.h"
#include "sim_emulator/telemetry_frame.h"
#include "temp_dir.h"

using namespace quorvant;
using namespace quorvant::platform;
using namespace quorvant::sim_emulator;
using namespace quorvant::testing;

namespace {

// What the daemon's Linux simulator interface reads from the emulator's file.
class PublishedMemory : public ::testing::Test {
 protected:
  PublishedMemory() {
    session.track = "Nürburgring Nordschleife";
    session.layout = "Industriefahrten";
    session.car = "Mazda MX-5 Cup";
    session.driver = "Zoë";
  }

  CarState car_on_lap(int lap) {
    // The click gives a genuine on-track state; lap and speed are then overwritten in the copy, so
    // known values are published without driving.
    Car car(CarSettings{});
    car.click(512, 110, 1024);
    CarState state = car.state();
    state.lap = lap;
    state.speed = 42.5;
    return state;
  }

  TempDir dir;
  // Built from `dir`, so it has to be declared after it.
  std::filesystem::path file = dir.path() / "sim-memory";
  SessionDescription session;
};

TEST_F(PublishedMemory, TheDaemonsReaderSeesTheCarAndTheSession) {
  TelemetryPublisher publisher(file, session_info_yaml(session));
  publisher.publish(telemetry_frame(car_on_lap(3), 10, 1.5));

  MappedFileSimulator reader(file);
  ASSERT_TRUE(reader.startup());
  reader.freeze();
  EXPECT_EQ(reader.read_variable("Lap"), Json(3));
  EXPECT_EQ(reader.read_variable("IsOnTrack"), Json(true));
  EXPECT_EQ(reader.read_variable("PlayerCarInPitStall"), Json(false));
  EXPECT_NEAR(reader.read_variable("Speed")->get<double>(), 42.5, 1e-4);
  const Json car_laps = *reader.read_variable("CarIdxLap");
  ASSERT_EQ(car_laps.size(), 64u);
  // Slot 0 belongs to the player's car, matching the CarIdx of 0 in DriverInfo below.
  EXPECT_EQ(car_laps[0], 3);
  EXPECT_EQ(car_laps[1], -1) << "empty car slots";
  EXPECT_EQ(reader.frozen_variables()->table().variables().size(), 206u);

  const Json weekend = *reader.read_session_section("WeekendInfo");
  EXPECT_EQ(weekend["TrackDisplayName"], "Nürburgring Nordschleife");
  EXPECT_EQ(weekend["TrackConfigName"], "Industriefahrten");
  const Json drivers = *reader.read_session_section("DriverInfo");
  EXPECT_EQ(drivers["Drivers"][0]["CarScreenName"], "Mazda MX-5 Cup");
  EXPECT_EQ(drivers["Drivers"][0]["UserName"], "Zoë");
  EXPECT_EQ(drivers["Drivers"][0]["CarIdx"], 0);
  EXPECT_TRUE(reader.read_session_section("SessionInfo")->is_object());
}

TEST_F(PublishedMemory, QuittingDisconnectsAndComingBackIsSeenAsANewSimulator) {
  std::optional<TelemetryPublisher> publisher(std::in_place, file, session_info_yaml(session));
  MappedFileSimulator reader(file);
  ASSERT_TRUE(reader.startup());

  // Destroys the publisher while the reader still exists: that same reader must notice the
  // disconnect, and later pick up the new file created under the old path.
  publisher.reset();
  EXPECT_FALSE(reader.startup());
  EXPECT_FALSE(std::filesystem::exists(file));

  publisher.emplace(file, session_info_yaml(session));
  publisher->publish(telemetry_frame(car_on_lap(0), 1, 0.1));
  ASSERT_TRUE(reader.startup());
  reader.freeze();
  EXPECT_EQ(reader.read_variable("SessionTick"), Json(1));
}

}  // namespace
