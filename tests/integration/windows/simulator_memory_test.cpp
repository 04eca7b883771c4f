// The simulator interface of the Windows build against a named file mapping
// that a test writes in the simulator's layout, as the simulator does.

#include <gtest/gtest.h>

#include <memory>

#include "fake_environment.h"
#include "named_mapping_writer.h"
#include "platform/system_simulator.h"

using namespace quorvant;
using namespace quorvant::platform;
using namespace quorvant::telemetry_writer;
using namespace quorvant::testing;

namespace {

std::vector<TelemetryVariableSpec> variables() {
  // One variable for each value type, plus an array: CarIdxLap has four entries and is read back
  // as a JSON array, the others as single values.
  return {{"Speed", TelemetryValueType::float32, 1, "m/s"},
          {"Lap", TelemetryValueType::integer},
          {"IsOnTrack", TelemetryValueType::boolean},
          {"CarIdxLap", TelemetryValueType::integer, 4},
          {"SessionTime", TelemetryValueType::float64, 1, "s"}};
}

class WindowsSimulatorMemory : public ::testing::Test {
 protected:
  FakeEnvironment env;
  std::unique_ptr<SimulatorFactory> factory = make_simulator_factory(env);
};

TEST_F(WindowsSimulatorMemory, WithoutTheSimulatorsMappingThereIsNoConnection) {
  // The factory is available with no mapping present; only startup() reports that the simulator is
  // absent.
  ASSERT_TRUE(factory->available());
  auto simulator = factory->create();
  EXPECT_FALSE(simulator->startup());
  EXPECT_FALSE(simulator->startup());  // asked again each tick
  simulator->shutdown();
}

TEST_F(WindowsSimulatorMemory, TheReaderMapsWhatTheSimulatorPublishes) {
  auto simulator = factory->create();
  // The mapping is made after the simulator object, so startup() has to find it, not create().
  NamedMappingWriter mapping(variables());
  TelemetryMemoryWriter& writer = mapping.writer();
  EXPECT_FALSE(simulator->startup()) << "mapped but not connected yet";

  writer.set_value("Speed", 42.5);
  writer.set_value("Lap", 3);
  writer.set_value("IsOnTrack", 1);
  writer.set_value("CarIdxLap", Json::array({1, 2, 3, 4}));
  writer.set_value("SessionTime", 1234.25);
  writer.publish_tick();
  writer.publish_session_info("WeekendInfo:\n TrackName: spa\n TrackID: 163\n");
  // Connected is set last, so the first startup() that succeeds already has a full tick and the
  // session text to read.
  writer.set_connected(true);

  ASSERT_TRUE(simulator->startup());
  simulator->freeze();
  // 42.5 has an exact float32 form, so comparing for equality is sound after the round trip.
  EXPECT_EQ(simulator->read_variable("Speed"), Json(42.5));
  EXPECT_EQ(simulator->read_variable("Lap"), Json(3));
  // Written as the number 1 but expected as JSON true, because the variable is declared boolean.
  EXPECT_EQ(simulator->read_variable("IsOnTrack"), Json(true));
  EXPECT_EQ(simulator->read_variable("CarIdxLap"), Json::array({1, 2, 3, 4}));
  EXPECT_EQ(simulator->read_variable("SessionTime"), Json(1234.25));
  // An unknown name gives no value at all rather than a zero or an error.
  EXPECT_EQ(simulator->read_variable("NoSuchVariable"), std::nullopt);
  const auto weekend = simulator->read_session_section("WeekendInfo");
  ASSERT_TRUE(weekend && weekend->is_object());
  EXPECT_EQ(weekend->value("TrackName", ""), "spa");

  // The next update is seen at the next freeze.
  writer.set_value("Lap", 4);
  writer.publish_tick();
  simulator->freeze();
  // The first frozen tick held 3, so 4 shows that freeze() took the new one.
  EXPECT_EQ(simulator->read_variable("Lap"), Json(4));

  writer.set_connected(false);
  // The mapping still exists here, so the reader must notice the cleared connected state even
  // after an earlier success.
  EXPECT_FALSE(simulator->startup());
  simulator->shutdown();
}

}  // namespace
