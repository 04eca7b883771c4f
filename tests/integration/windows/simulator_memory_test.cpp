// The simulator interface of the Windows build against a named file mapping
// that a test writes in the simulator's layout, as the simulator does.

#include "telemetry_writer/simulator_memory.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "fake_environment.h"
#include "named_mapping_writer.h"
#include "platform/system_simulator.h"

using namespace quorvant;
using namespace quorvant::platform;
using namespace quorvant::telemetry_writer;
using namespace quorvant::testing;

namespace {

// One variable of each type the tests read back, plus a four-entry array; Lap and IsOnTrack rely
// on the spec's defaults for the rest.
std::vector<TelemetryVariableSpec> variables() {
  return {{"Speed", TelemetryValueType::float32, 1, "m/s"},
          {"Lap", TelemetryValueType::integer},
          {"IsOnTrack", TelemetryValueType::boolean},
          {"CarIdxLap", TelemetryValueType::integer, 4},
          {"SessionTime", TelemetryValueType::float64, 1, "s"}};
}

// GoogleTest builds a fresh fixture for each test. env must stay declared before factory: members
// are initialised in declaration order, and the factory is made from env.
class WindowsSimulatorMemory : public ::testing::Test {
 protected:
  FakeEnvironment env;
  std::unique_ptr<SimulatorFactory> factory = make_simulator_factory(env);
};

TEST_F(WindowsSimulatorMemory, WithoutTheSimulatorsMappingThereIsNoConnection) {
  // The factory is expected to be available with no mapping present; startup() is what tells
  // whether there is something to read.
  ASSERT_TRUE(factory->available());
  auto simulator = factory->create();
  EXPECT_FALSE(simulator->startup());
  EXPECT_FALSE(simulator->startup());  // asked again each tick
  simulator->shutdown();
}

TEST_F(WindowsSimulatorMemory, TheReaderMapsWhatTheSimulatorPublishes) {
  auto simulator = factory->create();
  NamedMappingWriter mapping(variables());
  TelemetryMemoryWriter& writer = mapping.writer();
  EXPECT_FALSE(simulator->startup()) << "mapped but not connected yet";

  // 42.5 and 1234.25 are exact in binary, so they survive float32 and float64 storage and can be
  // compared for equality below.
  writer.set_value("Speed", 42.5);
  writer.set_value("Lap", 3);
  writer.set_value("IsOnTrack", 1);
  writer.set_value("CarIdxLap", Json::array({1, 2, 3, 4}));
  writer.set_value("SessionTime", 1234.25);
  writer.publish_tick();
  writer.publish_session_info("WeekendInfo:\n TrackName: spa\n TrackID: 163\n");
  // Raised last, so that a reader that connects finds the first tick and the session info already
  // published.
  writer.set_connected(true);

  ASSERT_TRUE(simulator->startup());
  simulator->freeze();
  EXPECT_EQ(simulator->read_variable("Speed"), Json(42.5));
  EXPECT_EQ(simulator->read_variable("Lap"), Json(3));
  // Written as the number 1, but read back as a JSON true because the variable is declared
  // boolean.
  EXPECT_EQ(simulator->read_variable("IsOnTrack"), Json(true));
  EXPECT_EQ(simulator->read_variable("CarIdxLap"), Json::array({1, 2, 3, 4}));
  EXPECT_EQ(simulator->read_variable("SessionTime"), Json(1234.25));
  EXPECT_EQ(simulator->read_variable("NoSuchVariable"), std::nullopt);
  const auto weekend = simulator->read_session_section("WeekendInfo");
  // An assertion rather than an expectation, since the next check dereferences the optional.
  ASSERT_TRUE(weekend && weekend->is_object());
  EXPECT_EQ(weekend->value("TrackName", ""), "spa");

  // The next update is seen at the next freeze.
  writer.set_value("Lap", 4);
  writer.publish_tick();
  simulator->freeze();
  EXPECT_EQ(simulator->read_variable("Lap"), Json(4));

  writer.set_connected(false);
  // The mapping still exists here; the dropped connected flag alone makes startup() fail on a
  // reader that was connected before.
  EXPECT_FALSE(simulator->startup());
  simulator->shutdown();
}

TEST_F(WindowsSimulatorMemory, ASecondWriterIsRefusedWhileTheMemoryExists) {
  auto first = std::make_unique<NamedMappingWriter>(variables());
  EXPECT_THROW(make_simulator_memory(4096, env), SimulatorMemoryInUse);

  // A reader's view keeps the memory alive after its writer went: still taken.
  first->writer().publish_tick();
  first->writer().set_connected(true);
  auto simulator = factory->create();
  ASSERT_TRUE(simulator->startup());
  // Windows keeps a named mapping until its last handle or view is closed, so the connected reader
  // still holds the name.
  first.reset();
  EXPECT_THROW(make_simulator_memory(4096, env), SimulatorMemoryInUse);

  // Lets go of the last hold on the old memory, which is what allows the same name to be created
  // again.
  simulator->shutdown();
  auto memory = make_simulator_memory(4096, env);
  EXPECT_EQ(memory->bytes().size(), 4096u);
}

TEST_F(WindowsSimulatorMemory, TheDataValidEventWakesEveryWaiterOnAnUpdate) {
  NamedMappingWriter mapping(variables());
  // SYNCHRONIZE grants only the right to wait, so this handle cannot signal the event itself.
  HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, kDataValidEventName);
  ASSERT_NE(event, nullptr) << "the event is made with the memory";
  std::atomic<int> woken{0};
  const auto wait = [&] {
    // The wait is bounded so that both threads end, and the joins return, even when no update
    // wakes them.
    if (WaitForSingleObject(event, 10'000) == WAIT_OBJECT_0) ++woken;
  };
  std::thread first(wait), second(wait);
  // Updates until both have woken: a waiter may not be waiting yet at the first.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (woken < 2 && std::chrono::steady_clock::now() < give_up) {
    mapping.writer().publish_tick();
    mapping.memory().signal_update();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  first.join();
  second.join();
  EXPECT_EQ(woken, 2);
  // Not left signalled: a waiter without an update times out.
  EXPECT_EQ(WaitForSingleObject(event, 50), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(event);
}

}  // namespace

// A claim lasts as long as the returned object: the second call throws while first is held and
// succeeds after reset().
TEST_F(WindowsSimulatorMemory, OneReplayClaimsThePlaceAtATime) {
  auto first = claim_simulator_place(env);
  EXPECT_THROW(claim_simulator_place(env), SimulatorMemoryInUse);
  first.reset();
  EXPECT_NO_THROW(claim_simulator_place(env));
}
