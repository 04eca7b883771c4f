#include "local_api/command_endpoint.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "fake_environment.h"
#include "recording_commands.h"
#include "recording_kicks.h"
#include "recording_log_sink.h"
#include "temp_dir.h"

namespace {

// Workers that cannot start a thread.
class RefusingWorkers final : public Workers {
 public:
  void spawn(std::function<void()>) override { throw std::runtime_error("no thread for you"); }
};

TEST(CommandEndpoint, AKickThatCannotStartGivesItsClaimBack) {
  TempDir home;
  FakeEnvironment env(home.path());
  EnvLoader loader(env, home.path(), false);
  DaemonState state;
  RecordingCommands commands;
  RecordingKicks kicks;
  RefusingWorkers workers;
  RecordingLogSink log;
  CommandEndpoint endpoint(state, loader, commands, kicks, workers, Logger(log, kDaemonLogger));

  const Answer answer = endpoint.handle(R"({"command": "terminate_session"})");
  EXPECT_EQ(answer.status, 500u);
  EXPECT_FALSE(state.read().kick_in_progress);  // a later kick can still be claimed
  EXPECT_EQ(log.count("ERROR:Plexaro-Daemon:Error handling local command: no thread for you"), 1u);
}

}  // namespace
