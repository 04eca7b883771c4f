#include "platform/headless_desktop.h"

#include <gtest/gtest.h>

#include <optional>

#include "controls/command_executor.h"
#include "fake_clock.h"
#include "fake_environment.h"
#include "manual_workers.h"
#include "recording_kicks.h"
#include "recording_log_sink.h"
#include "temp_dir.h"

using namespace quorvant;
using namespace quorvant::controls;
using namespace quorvant::core;
using namespace quorvant::platform;
using namespace quorvant::testing;

namespace {

TEST(HeadlessDesktop, TheWindowServiceIsUnavailableAndInputHasNowhereToGo) {
  HeadlessWindowService windows;
  EXPECT_FALSE(windows.available());
  EXPECT_THROW(windows.find_window("x"), PlatformError);
  EXPECT_THROW(windows.foreground(), PlatformError);

  NullInputSynthesizer input;
  // A try block instead of EXPECT_THROW, because the text of the error matters too: the second
  // test finds the same words at the end of its logged key errors.
  try {
    input.key_down("a");
    FAIL() << "key_down went through";
  } catch (const PlatformError& error) {
    EXPECT_STREQ(error.what(), "no display to send input to");
  }
  EXPECT_THROW(input.key_up("a"), PlatformError);
  EXPECT_THROW(input.key_press("alt"), PlatformError);
  EXPECT_THROW(input.move_pointer(1, 2), PlatformError);
  EXPECT_THROW(input.left_click(), PlatformError);
}

// Without a display every command still runs its sequence: no focus, each
// key down logged as failed, the waits and state changes as usual.
TEST(HeadlessDesktop, CommandsRunTheirSequencesAndLogEachFailedKey) {
  TempDir home;
  FakeEnvironment env{home.path()};
  env.set("USERPROFILE", home.path().string());
  RecordingLogSink sink;
  FakeClock clock;
  HeadlessWindowService windows;
  NullInputSynthesizer input;
  SimulatorWindow window(windows, input, clock, Logger(sink, kControlsLogger));
  ControlsContext controls(env, Logger(sink, kControlsLogger));
  DaemonState state;
  SnapshotStore snapshots;
  EnvLoader env_loader(env, home.path(), false);
  RecordingKicks kicks;
  ManualWorkers workers;
  CommandExecutor executor(window, controls, input, state, snapshots, env_loader, kicks, workers,
                           clock, Logger(sink, kDaemonLogger));
  // Drops whatever was logged while the objects were built, so that the exact comparison below
  // covers the three commands and nothing else.
  sink.clear();

  executor.execute("toggle_ignition");
  executor.execute("reset_rig");
  executor.execute("enter_car");
  // The logger name shows which object handled the key. For toggle_ignition the key error comes
  // from the controls logger, with no line for the key up; reset_rig reports both the down and the
  // up of escape through the daemon logger.
  EXPECT_EQ(sink.lines(),
            (std::vector<std::string>{
                "INFO:Plexaro-Daemon:Executing hardware command: toggle_ignition",
                "ERROR:Plexaro-Controls:Keydown error i: no display to send input to",
                "INFO:Plexaro-Daemon:Executing hardware command: reset_rig",
                "INFO:Plexaro-Daemon:Handling Manual Rig Reset...",
                "ERROR:Plexaro-Daemon:Keydown error escape: no display to send input to",
                "ERROR:Plexaro-Daemon:Keyup error escape: no display to send input to",
                "INFO:Plexaro-Daemon:Executing hardware command: enter_car",
                "INFO:Plexaro-Daemon:Entering Car from Garage...",
                "INFO:Plexaro-Daemon:Session active (max 10 min, grace=True) \xE2\x80\x94 timer "
                "starts when driver moves.",
            }));
  // The session opens even though no window was found and no key got through.
  EXPECT_TRUE(state.read().session_active);
  // The fake clock adds up the requested waits: 0.4 + 0.3 + 2.5 + 2.0 = 5.2 seconds. Sums of such
  // fractions are not exact in binary, hence the tolerance.
  EXPECT_NEAR(clock.slept(), 0.4 + 0.3 + 2.5 + 8 * 0.25, 1e-9);
}

}  // namespace
