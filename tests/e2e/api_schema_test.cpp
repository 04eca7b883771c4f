#include <atomic>
#include <thread>

#include "backend/http_exchange.h"
#include "event_stream_client.h"
#include "full_grid_image.h"
#include "rig_test.h"
#include "schema_check.h"
#include "telemetry_writer/posix/telemetry_memory_file.h"
#include "websocket_client.h"

using namespace quorvant;

namespace {

using namespace std::chrono_literals;

// Names outside ASCII, which the daemon writes as \u escapes.
constexpr char kTrack[] = "Nürburgring Grand-Prix-Strecke";

// A full grid in the memory file, stepped as the simulator does, until the
// object goes.
class FullGridRace {
 public:
  explicit FullGridRace(const std::string& memory_file)
      : file_(memory_file, FullGridSimulator::image_size()), race_(file_.memory()) {
    file_.publish();
    stepper_ = std::thread([this] {
      while (!stopping_) {
        race_.step(20);
        std::this_thread::sleep_for(16ms);
      }
    });
  }
  ~FullGridRace() {
    stopping_ = true;
    stepper_.join();
    file_.remove();
  }

 private:
  telemetry_writer::TelemetryMemoryFile file_;
  FullGridSimulator race_;
  std::atomic<bool> stopping_{false};
  std::thread stepper_;
};

// The rig's documents and messages, checked against docs/status.schema.json
// by a real JSON Schema validator, along a road through the states that
// change their shape: never connected, the emulator's race with a session
// from waiting to kick, the simulator gone, and a full grid.
class ApiSchema : public RigTest {
 protected:
  // GET /status's body, as sent.
  std::string status_text() {
    const auto answer = backend::exchange_http({"GET", "http://127.0.0.1:3009/status", {}, ""}, 3s);
    if (answer.status != 200) throw std::runtime_error("GET /status answered " + answer.reason);
    return answer.body;
  }

  // Reads documents (keeping each) until `condition` holds for one.
  bool collect_until(const std::function<bool(const Json&)>& condition,
                     std::chrono::milliseconds timeout = 20s) {
    return eventually(
        [&] {
          documents_.push_back(status_text());
          return condition(Json::parse(documents_.back()));
        },
        timeout);
  }

  void expect_valid(const std::string& definition, const std::vector<std::string>& values) {
    const SchemaVerdict verdict = check_against_schema(definition, values, home_.path());
    EXPECT_EQ(verdict.exit, 0) << verdict.output;
    const std::string all_valid =
        std::to_string(values.size()) + " of " + std::to_string(values.size()) + " values valid";
    EXPECT_NE(verdict.output.find(all_valid), std::string::npos) << verdict.output;
    EXPECT_GT(values.size(), 10u);
  }

  // Each of `values` changed by one of `changes` must fail.
  void expect_each_invalid(const std::string& definition, const Json& value,
                           const std::vector<std::function<void(Json&)>>& changes) {
    std::vector<std::string> changed;
    for (const auto& change : changes) {
      Json copy = value;
      change(copy);
      changed.push_back(copy.dump());
    }
    const SchemaVerdict verdict = check_against_schema(definition, changed, home_.path());
    EXPECT_EQ(verdict.exit, 1) << verdict.output;
    const std::string all_invalid = "0 of " + std::to_string(changed.size()) + " values valid";
    EXPECT_NE(verdict.output.find(all_invalid), std::string::npos) << verdict.output;
  }

  // A driver waits at the backend with the limits "enter_car" gives.
  void start_rig_with_a_driver() {
    start_backend();
    add_drivers({{{"name", "Ana"}, {"session_limits", short_limits()}},
                 {{"name", "Ben"}, {"session_limits", short_limits()}}});
    start_daemon("rig-schema");
  }

  std::vector<std::string> documents_;
};

bool connected(const Json& doc) {
  return doc["is_connected"] == true;
}

TEST_F(ApiSchema, StatusDocumentsOfEveryStateMatchTheSchema) {
  start_rig_with_a_driver();
  ASSERT_TRUE(collect_until([](const Json& doc) { return !connected(doc); }));

  start_sim({"--lap-seconds", "6", "--track", kTrack, "--car", "Porsche 911 GT3 R"});
  ASSERT_TRUE(collect_until(connected));
  enter_car(short_limits());
  ASSERT_TRUE(collect_until([](const Json& doc) { return doc["session_timer_started"] == true; }));
  ASSERT_TRUE(collect_until([](const Json& doc) { return doc["kick_in_progress"] == true; }, 45s));
  // The next driver's session, waiting for the car to move.
  ASSERT_TRUE(collect_until([](const Json& doc) {
    return doc["session_active"] == true && doc["kick_in_progress"] == false;
  }));
  const Json race = Json::parse(documents_.back());
  ASSERT_TRUE(race["last_lap_completed"].is_object());
  ASSERT_TRUE(race["iracing_window"].is_object());

  stop_sim();
  ASSERT_TRUE(collect_until([](const Json& doc) { return !connected(doc); }));
  {
    const FullGridRace grid(memory_file());
    ASSERT_TRUE(collect_until([](const Json& doc) {
      const Json drivers = doc.value("/raw_telemetry/DriverInfo/Drivers"_json_pointer, Json());
      return connected(doc) && drivers.size() == 60;
    }));
  }
  ASSERT_TRUE(collect_until([](const Json& doc) { return !connected(doc); }));

  expect_valid("status_document", documents_);

  // What a change of the daemon's document without its schema looks like.
  expect_each_invalid("status_document", race,
                      {
                          [](Json& doc) { doc["new_member"] = 1; },
                          [](Json& doc) { doc["telemetry"]["new_member"] = 1; },
                          [](Json& doc) { doc["last_lap_completed"]["new_member"] = 1; },
                          [](Json& doc) { doc["iracing_window"]["new_member"] = 1; },
                          [](Json& doc) { doc["telemetry"]["bindings"]["new_action"] = {"x"}; },
                          [](Json& doc) { doc.erase("kick_pending"); },
                          [](Json& doc) { doc["telemetry"].erase("session_lap_num"); },
                          [](Json& doc) { doc["telemetry"]["speed"] = "45.9"; },
                          [](Json& doc) {
                            doc["raw_telemetry"]["Speed"] = {{"value", 45.9}};
                          },
                          [](Json& doc) { doc["time_remaining_sec"] = -1; },
                      });
}

TEST_F(ApiSchema, StreamMessagesOfEveryStateMatchTheSchema) {
  start_rig_with_a_driver();
  {
    EventStreamClient probe("/stream");
    if (probe.status() == 404) GTEST_SKIP() << "GET /stream answers 404: no stream to check";
  }
  // Selections as overlays make them, each read in every state.
  const std::vector<std::string> selections = {
      "/stream",
      "/stream?hz=20&fields=telemetry.speed,telemetry.gear,time_remaining_sec,session_active",
      "/stream?fields=raw_telemetry.CarIdxLapDistPct%2Craw_telemetry.PlayerCarIdx%2Ctelemetry",
      "/stream?fields=raw_telemetry.NoSuchVariable,telemetry.no_such_member,no_such_member",
      "/stream?hz=5&fields=raw_telemetry.DriverInfo,last_lap_completed,iracing_window,rig_id",
  };
  std::vector<std::string> messages;
  const auto read_every_selection = [&] {
    for (const auto& target : selections) {
      EventStreamClient stream(target);
      ASSERT_EQ(stream.status(), 200) << target << "\n" << stream.body_to_close(2s);
      for (auto& message : stream.messages(3, 10s)) messages.push_back(std::move(message));
      // The same messages over the other transport.
      quorvant::testing::WebSocketClient socket(3009, target);
      for (int i = 0; i < 2; ++i) messages.push_back(socket.read());
    }
  };

  read_every_selection();  // never connected
  start_sim({"--lap-seconds", "6", "--track", kTrack});
  ASSERT_TRUE(eventually([&] { return connected(status()); }, 10s));
  enter_car(short_limits());
  ASSERT_TRUE(eventually([&] { return status()["session_timer_started"] == true; }, 20s));
  read_every_selection();
  stop_sim();
  ASSERT_TRUE(eventually([&] { return !connected(status()); }, 10s));
  read_every_selection();
  {
    const FullGridRace grid(memory_file());
    ASSERT_TRUE(eventually([&] { return connected(status()); }, 10s));
    read_every_selection();
  }

  expect_valid("stream_message", messages);

  // A message that carries what the schema does not describe.
  // The scalars' selection, connected.
  const Json message = Json::parse(messages.at(5 * selections.size() + 5));
  expect_each_invalid("stream_message", message,
                      {
                          [](Json& m) { m["new_member"] = 1; },
                          [](Json& m) { m["status"]["new_member"] = 1; },
                          [](Json& m) { m["status"]["telemetry"]["new_member"] = 1; },
                          [](Json& m) { m["status"]["telemetry"]["speed"] = "45.9"; },
                          [](Json& m) { m["seq"] = -1; },
                          [](Json& m) { m.erase("status"); },
                      });
}

}  // namespace
