#include <gtest/gtest.h>

#include "daemon/program_commands.h"

using namespace quorvant::daemon;
using quorvant::platform::StopRequest;

namespace {

// --stop asks the supervisor first (it stops its daemon), then a daemon that
// runs alone; the report covers both.
TEST(StopOutcome, SupervisorAndDaemonMakeOneAnswer) {
  const struct {
    StopRequest supervisor, daemon, outcome;
  } cases[] = {
      {StopRequest::stopped, StopRequest::not_running, StopRequest::stopped},
      {StopRequest::not_running, StopRequest::stopped, StopRequest::stopped},
      {StopRequest::not_running, StopRequest::not_running, StopRequest::not_running},
      {StopRequest::stopped, StopRequest::still_running, StopRequest::still_running},
      {StopRequest::still_running, StopRequest::not_running, StopRequest::still_running},
      {StopRequest::refused, StopRequest::stopped, StopRequest::refused},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(both_stopped(c.supervisor, c.daemon), c.outcome)
        << static_cast<int>(c.supervisor) << " " << static_cast<int>(c.daemon);
  }
}

}  // namespace
