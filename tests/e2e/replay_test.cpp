// Record and replay end to end: daemon A records the emulator's session
// while we keep the documents it serves; the recording played at its own
// pace into daemon B (no rig id) makes B serve the same documents.

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "rig_test.h"

using namespace quorvant;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using RecordAndReplay = RigTest;

// The telemetry record's members that come from the daemon's session state,
// not from the simulator.
const char* const kSessionMembers[] = {"session_lap_num"};

// The documents served while `running` holds, by their SessionTick (the
// first one of each), polled twenty times a second.
std::map<std::int64_t, Json> documents_while(const std::function<Json()>& status,
                                             const std::function<bool()>& running) {
  std::map<std::int64_t, Json> documents;
  while (running()) {
    try {
      Json doc = status();
      const Json& raw = doc["raw_telemetry"];
      if (raw.is_object() && raw.contains("SessionTick")) {
        documents.emplace(raw["SessionTick"].get<std::int64_t>(), std::move(doc));
      }
    } catch (const std::exception&) {
      // a poll that failed is one document fewer
    }
    std::this_thread::sleep_for(50ms);
  }
  return documents;
}

Json without_session_members(Json telemetry) {
  for (const char* member : kSessionMembers) telemetry.erase(member);
  return telemetry;
}

std::vector<std::string> recordings_in(const fs::path& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".qrec") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());  // named by their start time
  return files;
}

// Whether this daemon records (its --help names --record).
bool daemon_records() {
  quorvant::testing::ChildProcess help(QUORVANT_DAEMON_BINARY, {"--help"});
  help.wait_for_exit(10s);
  return help.output().find("--record") != std::string::npos;
}

TEST_F(RecordAndReplay, TheReplayedSessionServesTheDocumentsTheRecordedOneServed) {
  if (!daemon_records()) GTEST_SKIP() << "this daemon has no --record";
  const fs::path folder = home_.path() / "recordings";
  start_backend();
  add_drivers({{{"name", "Ana"}, {"session_limits", short_limits()}}});
  start_sim({"--lap-seconds", "6"});
  start_daemon("rig-e2e", {"--record", folder.string()});
  ASSERT_TRUE(eventually([&] { return status()["is_connected"] == true; }, 10s));
  enter_car(short_limits());

  // Daemon A: the session as it was, about fifteen seconds of it.
  const auto until = Clock::now() + 15s;
  const std::map<std::int64_t, Json> recorded =
      documents_while([&] { return status(); }, [&] { return Clock::now() < until; });
  ASSERT_FALSE(recorded.empty());
  EXPECT_TRUE(std::any_of(recorded.begin(), recorded.end(), [](const auto& entry) {
    return entry.second["session_timer_started"] == true;
  })) << "the car never moved off";
  stop_daemon();
  stop_sim();
  const std::vector<std::string> files = recordings_in(folder);
  ASSERT_FALSE(files.empty()) << "nothing was recorded in " << folder;

  // --info times every lap that ended in the recording, as daemon A did.
  quorvant::testing::ChildProcess info(QUORVANT_REPLAY_BINARY, {"--info", files.front()});
  ASSERT_EQ(info.wait_for_exit(10s), 0) << info.output();
  std::vector<std::string> laps;
  std::istringstream lines(info.output());
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("    +") && line.find("   lap ") != std::string::npos)
      laps.push_back(line);
  }
  ASSERT_GE(laps.size(), 2u) << info.output();
  for (std::size_t i = 0; i + 1 < laps.size(); ++i) {
    EXPECT_EQ(laps[i].back() == '-', false) << "an untimed lap: " << laps[i] << "\n"
                                            << info.output();
  }

  // Daemon B, fed by the replay: same controls file (the same home), no rig id.
  std::vector<std::string> args = files;
  args.insert(args.end(), {"--speed", "1"});
  start_replay(args);
  start_daemon("");
  const std::map<std::int64_t, Json> replayed = documents_while(
      [&] { return status(); }, [&] { return !replay_->wait_for_exit(0ms).has_value(); });
  EXPECT_EQ(replay_->wait_for_exit(0ms), 0);

  int pairs = 0;
  for (const auto& [tick, doc] : replayed) {
    const auto original = recorded.find(tick);
    if (original == recorded.end()) continue;
    ++pairs;
    EXPECT_EQ(doc["raw_telemetry"], original->second["raw_telemetry"]) << "SessionTick " << tick;
    EXPECT_EQ(without_session_members(doc["telemetry"]),
              without_session_members(original->second["telemetry"]))
        << "SessionTick " << tick;
    EXPECT_EQ(doc["rig_id"], nullptr);
    EXPECT_EQ(doc["session_active"], false) << "a replay opens no session";
  }
  EXPECT_GT(pairs, 0) << "no document of the replay has a SessionTick that A served ("
                      << recorded.size() << " recorded, " << replayed.size() << " replayed)";
  RecordProperty("pairs", pairs);
}

}  // namespace
