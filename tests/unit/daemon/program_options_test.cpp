/*
 * Checks how scan_program_options turns an argument list into one action with its values, and that
 * program_usage names the options. Each table row gives the arguments with the expected action,
 * rig id and log file. An error text must be present exactly when the action is usage_error.
 */
#include "daemon/program_options.h"

#include <gtest/gtest.h>

using namespace quorvant;
using namespace quorvant::daemon;

namespace {

TEST(ProgramOptions, ActionsValuesAndTheirPrecedence) {
  struct Case {
    std::vector<std::string> args;
    ProgramAction action;
    std::string rig_id;
    std::string log_file;
  };
  // A flag that takes a value uses up the next argument, so in "--set-rig-id --stop" the id is
  // "--stop" and nothing is stopped. An empty id is accepted too, so callers must look at the
  // action to learn whether one was given. The id is kept even when another action wins, as in the
  // row with "rig" and "--stop".
  const Case cases[] = {
      {{"daemon"}, ProgramAction::run, "", ""},
      // The daemon's own settings and unknown arguments leave the action alone.
      {{"daemon", "--api-url", "http://a", "--app-version", "2", "--bogus"},
       ProgramAction::run,
       "",
       ""},
      {{"daemon", "--log-file", "C:\\logs\\d.log"}, ProgramAction::run, "", "C:\\logs\\d.log"},
      {{"daemon", "--log-file", "a", "--log-file", "b"}, ProgramAction::run, "", "b"},
      {{"daemon", "--set-rig-id", "rig-07"}, ProgramAction::set_rig_id, "rig-07", ""},
      {{"daemon", "--set-rig-id", "--stop"}, ProgramAction::set_rig_id, "--stop", ""},
      {{"daemon", "--set-rig-id", ""}, ProgramAction::set_rig_id, "", ""},
      {{"daemon", "--set-rig-id", "rig", "--stop"}, ProgramAction::stop, "rig", ""},
      {{"daemon", "--stop", "--version"}, ProgramAction::version, "", ""},
      {{"daemon", "--version", "--help"}, ProgramAction::help, "", ""},
      {{"daemon", "-h"}, ProgramAction::help, "", ""},
      {{"daemon", "/?"}, ProgramAction::help, "", ""},
      {{"daemon", "--help=1", "--stop=now"}, ProgramAction::run, "", ""},
      {{"daemon", "--set-rig-id"}, ProgramAction::usage_error, "", ""},
      {{"daemon", "--help", "--log-file"}, ProgramAction::usage_error, "", ""},
  };
  for (const auto& c : cases) {
    const ProgramOptions options = scan_program_options(c.args);
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(options.action, c.action);
    EXPECT_EQ(options.rig_id, c.rig_id);
    EXPECT_EQ(options.log_file, c.log_file);
    EXPECT_EQ(options.error.empty(), c.action != ProgramAction::usage_error) << options.error;
  }
}

TEST(ProgramOptions, UsageNamesTheProgramAndEveryOption) {
  const std::string usage = program_usage("quorvant-daemon");
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // check.
  EXPECT_EQ(usage.rfind("Usage: quorvant-daemon [options]\n", 0), 0u) << usage;
  for (const char* option : {"--api-url", "--app-version", "--log-file", "--set-rig-id", "--stop",
                             "--version", "--help"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

}  // namespace
