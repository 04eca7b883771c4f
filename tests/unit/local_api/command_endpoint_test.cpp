#include "local_api/command_endpoint.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/json_writer.h"
#include "fake_environment.h"
#include "local_api/setup_endpoint.h"
#include "recording_commands.h"
#include "recording_kicks.h"
#include "recording_log_sink.h"
#include "refusing_workers.h"
#include "temp_dir.h"

using namespace quorvant;
using namespace quorvant::core;
using namespace quorvant::local_api;
using namespace quorvant::testing;

namespace {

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

// `depth` arrays, one inside the other, around `inner`.
std::string nested_arrays(int depth, const std::string& inner = "") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

// Workers that run each job at once, on the caller's thread.
class InlineWorkers final : public Workers {
 public:
  void spawn(std::function<void()> job) override { job(); }
};

class DeepBodyTest : public ::testing::Test {
 protected:
  DeepBodyTest() : env_(home_.path()), loader_(env_, home_.path(), false) {}

  Answer command(std::string_view body) {
    CommandEndpoint endpoint(state_, loader_, commands_, kicks_, workers_,
                             Logger(log_, kDaemonLogger));
    return endpoint.handle(body);
  }

  TempDir home_;
  FakeEnvironment env_;
  EnvLoader loader_;
  DaemonState state_;
  RecordingCommands commands_;
  RecordingKicks kicks_;
  InlineWorkers workers_;
  RecordingLogSink log_;
};

TEST_F(DeepBodyTest, ABodyNestedDeeperThanTheBoundIsAnsweredLikeOneThatIsNoJson) {
  // 48 KB, under the body cap: it once overflowed the server thread's stack.
  const std::string attack = R"({"command": )" + nested_arrays(24'000) + "}";
  const std::string one_too_deep = R"({"command": "enter_car", "args": )" + nested_arrays(64) + "}";
  for (const auto& body : {attack, one_too_deep}) {
    EXPECT_EQ(command(body).status, 500u);
  }
  EXPECT_EQ(log_.count("ERROR:Plexaro-Daemon:Error handling local command: request body is not "
                       "JSON: nested deeper than 64 levels"),
            2u);
  EXPECT_TRUE(commands_.executed().empty());

  SetupEndpoint setup(loader_, Logger(log_, kDaemonLogger));
  EXPECT_EQ(setup.handle(R"({"rigId": )" + nested_arrays(24'000, "1") + "}").status, 500u);
  EXPECT_EQ(log_.count("ERROR:Plexaro-Daemon:Error handling local setup: request body is not "
                       "JSON: nested deeper than 64 levels"),
            1u);
}

TEST_F(DeepBodyTest, ABodyAtTheBoundIsTakenAndItsArgumentsStayWritable) {
  // The whole body is 64 deep, so the limits an "enter_car" stores are at
  // most 62 and the status document that shows them stays within the writer.
  const std::string limits = nested_arrays(62, "1");
  const Answer answer =
      command(R"({"command": "enter_car", "args": {"sessionLimits": )" + limits + "}}");
  EXPECT_EQ(answer.status, 200u);
  // A copy: executed() returns its records by value.
  const auto executed = commands_.executed();
  ASSERT_EQ(executed.size(), 1u);
  const Json& args = executed[0].second;
  EXPECT_EQ(to_json_text(args["sessionLimits"]), to_json_text(Json::parse(limits)));
}

}  // namespace
