/*
 * Scans tables of command lines with scan_program_options and compares the chosen action and the
 * stored values with those expected. Together the tables settle which action wins when several are
 * given, which words are only values of the option before them, and which input is a usage error.
 * The last test checks the usage text.
 */
#include "daemon/program_options.h"

#include <gtest/gtest.h>

using namespace quorvant;
using namespace quorvant::daemon;

namespace {

TEST(ProgramOptions, ActionsValuesAndTheirPrecedence) {
  struct Case {
    // Starts with the program's name, as argv does, so the first option is args[1] and its value
    // args[2].
    std::vector<std::string> args;
    ProgramAction action;
    std::string rig_id;
    std::string log_file;
  };
  // The rows fix an order of precedence that doesn't depend on position: help beats version,
  // version beats stop, and stop beats setting the rig id. --set-api-key wins over --clear-api-key
  // even when it comes first, and --supervise gives way to --stop and --set-rig-id. A losing
  // option still keeps its value, as "rig" does beside --stop. A last --log-file, --set-rig-id or
  // --set-api-key without a value is a usage error, even after --help; a last --api-url is not.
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
      // A word taken as any option's value never acts as one of ours, while
      // the daemon's own two keep their scan (a value that is one of them
      // acts as well, and takes the next word).
      {{"daemon", "--app-version", "--stop"}, ProgramAction::run, "", ""},
      {{"daemon", "--api-url", "--help"}, ProgramAction::run, "", ""},
      {{"daemon", "--api-url", "--app-version", "--stop"}, ProgramAction::run, "", ""},
      {{"daemon", "--app-version", "--set-rig-id", "rig"}, ProgramAction::run, "", ""},
      {{"daemon", "--api-url", "--set-rig-id"}, ProgramAction::run, "", ""},
      {{"daemon", "--log-file", "--api-url", "--help"}, ProgramAction::run, "", "--api-url"},
      {{"daemon", "--set-rig-id", "--log-file", "x"}, ProgramAction::set_rig_id, "--log-file", ""},
      {{"daemon", "--log-file", "--set-rig-id", "x"}, ProgramAction::run, "", "--set-rig-id"},
      {{"daemon", "--app-version", "1", "--stop"}, ProgramAction::stop, "", ""},
      {{"daemon", "--stop", "--api-url"}, ProgramAction::stop, "", ""},
      {{"daemon", "--set-api-key", "k"}, ProgramAction::set_api_key, "", ""},
      {{"daemon", "--clear-api-key"}, ProgramAction::clear_api_key, "", ""},
      {{"daemon", "--set-api-key", "k", "--clear-api-key"}, ProgramAction::set_api_key, "", ""},
      {{"daemon", "--set-api-key", "--clear-api-key"}, ProgramAction::set_api_key, "", ""},
      {{"daemon", "--clear-api-key", "--set-rig-id", "r"}, ProgramAction::set_rig_id, "r", ""},
      {{"daemon", "--set-api-key"}, ProgramAction::usage_error, "", ""},
      {{"daemon", "--supervise", "--log-file", "d.log"}, ProgramAction::supervise, "", "d.log"},
      {{"daemon", "--supervise", "--stop"}, ProgramAction::stop, "", ""},
      {{"daemon", "--supervise", "--set-rig-id", "r"}, ProgramAction::set_rig_id, "r", ""},
      {{"daemon", "--log-file", "--supervise"}, ProgramAction::run, "", "--supervise"},
  };
  for (const auto& c : cases) {
    const ProgramOptions options = scan_program_options(c.args);
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(options.action, c.action);
    EXPECT_EQ(options.rig_id, c.rig_id);
    EXPECT_EQ(options.log_file, c.log_file);
    if (c.action == ProgramAction::set_api_key) {
      // Holds because --set-api-key is the first option in each row that expects this action; a
      // row with it further on would need another index.
      EXPECT_EQ(options.api_key, c.args[2]);
    }
    // Works both ways: a usage error must come with a text, and any other action must leave it
    // empty.
    EXPECT_EQ(options.error.empty(), c.action != ProgramAction::usage_error) << options.error;
  }
}

// Every option that takes a value, before every option we added: the second
// word is only a value, so the result is what the first gives alone.
TEST(ProgramOptions, NoValueEverActsAsAnAddedOption) {
  struct Taker {
    const char* name;
    ProgramAction action;
  };
  // Beside each option stands the action it gives alone. With the ten words below this makes 50
  // command lines.
  const Taker takers[] = {
      {"--api-url", ProgramAction::run},
      {"--app-version", ProgramAction::run},
      {"--set-rig-id", ProgramAction::set_rig_id},
      {"--log-file", ProgramAction::run},
      {"--record", ProgramAction::run},
  };
  const char* added[] = {"--help",           "-h",           "/?",         "--version",
                         "--stop",           "--set-rig-id", "--log-file", "--record",
                         "--record-keep-mb", "--supervise"};
  for (const Taker& taker : takers) {
    for (const char* option : added) {
      // "last" is there to be caught: if the second word acted as an option that takes a value, it
      // would take "last", and one of the three checks at the end would find it.
      const std::vector<std::string> args = {"daemon", taker.name, option, "last"};
      SCOPED_TRACE(::testing::PrintToString(args));
      const ProgramOptions options = scan_program_options(args);
      EXPECT_EQ(options.action, taker.action);
      EXPECT_TRUE(options.error.empty()) << options.error;
      // True when the second word ended up as the value of one of these three fields.
      const bool stored =
          options.rig_id == option || options.log_file == option || options.record_dir == option;
      // Only these three takers have a field that is looked at here. After --api-url or
      // --app-version the word must be in none of them.
      EXPECT_EQ(stored, taker.action == ProgramAction::set_rig_id ||
                            std::string(taker.name) == "--log-file" ||
                            std::string(taker.name) == "--record");
      EXPECT_NE(options.rig_id, "last");
      EXPECT_NE(options.log_file, "last");
      EXPECT_NE(options.record_dir, "last");
    }
  }
}

TEST(ProgramOptions, RecordingFolderAndKeepLimit) {
  struct Case {
    std::vector<std::string> args;
    ProgramAction action;
    std::string record_dir;
    // Optional, so that no limit given differs from any number.
    std::optional<std::uint64_t> keep_mb;
  };
  // The limit may be 1 to 1000000, both ends included, and is accepted without --record. 0 and
  // 1000001 fall just outside. A sign, a unit after the digits, or a number too large for 64 bits
  // is refused as a whole, not cut down to the part that fits.
  const Case cases[] = {
      {{"daemon"}, ProgramAction::run, "", std::nullopt},
      {{"daemon", "--record", "C:\\rec"}, ProgramAction::run, "C:\\rec", std::nullopt},
      {{"daemon", "--record", "d", "--record-keep-mb", "100"}, ProgramAction::run, "d", 100},
      {{"daemon", "--record-keep-mb", "1000000"}, ProgramAction::run, "", 1000000},
      {{"daemon", "--record", "--stop"}, ProgramAction::run, "--stop", std::nullopt},
      {{"daemon", "--record"}, ProgramAction::usage_error, "", std::nullopt},
      {{"daemon", "--record-keep-mb"}, ProgramAction::usage_error, "", std::nullopt},
      {{"daemon", "--record-keep-mb", "0"}, ProgramAction::usage_error, "", std::nullopt},
      {{"daemon", "--record-keep-mb", "1000001"}, ProgramAction::usage_error, "", std::nullopt},
      {{"daemon", "--record-keep-mb", "-5"}, ProgramAction::usage_error, "", std::nullopt},
      {{"daemon", "--record-keep-mb", "12MB"}, ProgramAction::usage_error, "", std::nullopt},
      {{"daemon", "--record-keep-mb", "99999999999999999999"},
       ProgramAction::usage_error,
       "",
       std::nullopt},
  };
  for (const auto& c : cases) {
    const ProgramOptions options = scan_program_options(c.args);
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(options.action, c.action);
    EXPECT_EQ(options.record_dir, c.record_dir);
    // A refused number must leave no limit behind: those rows expect nullopt along with the usage
    // error.
    EXPECT_EQ(options.record_keep_mb, c.keep_mb);
  }
}

TEST(ProgramOptions, UsageNamesTheProgramAndEveryOption) {
  const std::string usage = program_usage("quorvant-daemon");
  // rfind from position 0 can match only at the very start, so this checks that the text begins
  // with the line.
  EXPECT_EQ(usage.rfind("Usage: quorvant-daemon [options]\n", 0), 0u) << usage;
  for (const char* option : {"--api-url", "--app-version", "--log-file", "--set-rig-id", "--stop",
                             "--version", "--help", "--record", "--record-keep-mb"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

}  // namespace
