/*
 * Runs the daemon binary as a child process and checks what can be seen from outside: exit status,
 * standard output and error, and the files left under the user's home. Each test gets its own
 * temporary home, and the fixture's environment map points the children there. Tests that need a
 * running daemon wait for its start line before they signal it, stop it or start a rival. The
 * other tests run one-shot options and compare the status, the first words printed and the stored
 * file.
 */
#include <gtest/gtest.h>
#include <signal.h>
#ifndef _WIN32
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "file_text.h"
#include "temp_dir.h"

using namespace quorvant;
using namespace quorvant::testing;

namespace {

using namespace std::chrono_literals;

constexpr char kStartLine[] = "INFO:Plexaro-Daemon:Starting Quorvant telemetry daemon (proxy mode)";
constexpr char kShutdownLine[] = "INFO:Plexaro-Daemon:Shutting down daemon...";
// Searched for in standard output, although it is an ERROR line. The search takes the whole text,
// so a change of wording in the daemon has to be made here too.
constexpr char kRefusal[] =
    "ERROR:Plexaro-Daemon:CRITICAL: Another Quorvant Daemon instance is already running! "
    "Exiting to prevent queue collision.";

class DaemonProcess : public ::testing::Test {
 protected:
  // HOME serves POSIX, USERPROFILE and LOCALAPPDATA serve Windows; setting them together spares a
  // platform switch. The simulator path names a file that no test here creates, and the empty
  // DISPLAY leaves an X11 program no screen to open.
  std::map<std::string, std::string> env() const {
    return {{"HOME", home.path().string()},
            {"USERPROFILE", home.path().string()},
            {"LOCALAPPDATA", (home.path() / "AppData" / "Local").string()},
            {"QUORVANT_SIM_MEMORY", (home.path() / "no-simulator").string()},
            {"DISPLAY", ""}};
  }
  TempDir home;
};

TEST_F(DaemonProcess, SecondInstanceIsRefusedWhileTheFirstRunsOn) {
  ChildProcess first(QUORVANT_DAEMON_BINARY, {}, env());
  // Waiting here settles which process is the first. Started together, the two could race and the
  // wrong one be refused.
  ASSERT_TRUE(first.wait_for_output(kStartLine, 10s)) << first.output() << first.errors();

  ChildProcess second(QUORVANT_DAEMON_BINARY, {}, env());
  // wait_for_exit gives an empty optional when the time runs out. That is unequal to any status,
  // so a second instance that hangs fails here as well.
  ASSERT_EQ(second.wait_for_exit(10s), 1) << second.output();
  EXPECT_NE(second.output().find(kRefusal), std::string::npos) << second.output();
  EXPECT_EQ(second.output().find(kStartLine), std::string::npos);
  EXPECT_EQ(second.output().find("Started local telemetry API"), std::string::npos);

  EXPECT_EQ(first.wait_for_exit(200ms), std::nullopt) << "the first daemon must run on";
  first.send_signal(SIGINT);
  EXPECT_EQ(first.wait_for_exit(10s), 0);
}

TEST_F(DaemonProcess, InterruptLogsTheShutdownLineAndExitsZero) {
  // Each signal gets a fresh daemon, and the wait for its exit keeps the next round's daemon from
  // meeting this one as a rival instance.
  for (int signal : {SIGINT, SIGTERM}) {
    ChildProcess daemon(QUORVANT_DAEMON_BINARY, {}, env());
    ASSERT_TRUE(daemon.wait_for_output(kStartLine, 10s)) << daemon.output() << daemon.errors();
    daemon.send_signal(signal);
    EXPECT_EQ(daemon.wait_for_exit(5s), 0) << daemon.output();
    const std::string out = daemon.output();
    EXPECT_NE(out.find(kShutdownLine), std::string::npos) << out;
  }
}

// Each line of `text`, without its line end (CRLF on Windows).
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // getline removes only the line feed, so "a\r\nb\n" arrives as "a\r" and "b" and becomes {"a",
    // "b"}. The final line end adds no empty line.
    if (line.ends_with('\r')) line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

TEST_F(DaemonProcess, StopEndsTheRunningDaemonCleanlyAndItsLogFileHoldsItsLines) {
  // The test does not make the `logs` directory, so the daemon has to create it before it can
  // write there.
  const auto log = home.path() / "logs" / "daemon.log";
  ChildProcess daemon(QUORVANT_DAEMON_BINARY, {"--log-file", log.string()}, env());
  ASSERT_TRUE(daemon.wait_for_output(kStartLine, 10s)) << daemon.output() << daemon.errors();

  ChildProcess stopper(QUORVANT_DAEMON_BINARY, {"--stop"}, env());
  EXPECT_EQ(stopper.wait_for_exit(20s), 0) << stopper.output() << stopper.errors();
  EXPECT_EQ(daemon.wait_for_exit(1s), 0) << "the daemon has ended before --stop returns";
  const std::vector<std::string> out = lines_of(daemon.output());
  // back() on an empty vector is undefined, so the test must stop here if nothing was printed.
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), kShutdownLine) << daemon.output();

  // The file holds what went to standard output, and to standard error, in order.
  const std::vector<std::string> logged = lines_of(read_file(log));
  auto at = logged.begin();
  for (const std::string& line : out) {
    // Each search starts at the previous match, which checks the order and lets other lines stand
    // between. Output {A, C} passes against a file of {A, B, C}, while {C, A} fails because no A
    // follows the C.
    at = std::find(at, logged.end(), line);
    ASSERT_NE(at, logged.end()) << line << "\n---\n" << read_file(log);
  }

  // With the daemon gone, --stop has nothing to end: it reports this on standard error with status
  // 1, not 0.
  ChildProcess again(QUORVANT_DAEMON_BINARY, {"--stop"}, env());
  EXPECT_EQ(again.wait_for_exit(10s), 1);
  EXPECT_NE(again.errors().find("No Quorvant daemon is running."), std::string::npos)
      << again.errors();
}

#ifndef _WIN32
// A listening socket on the daemon's port, so its server cannot start. (On
// Windows the daemon's SO_REUSEADDR would share the port instead.)
class PortHolder {
 public:
  PortHolder() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    // The braces zero the whole address, so sin_addr stays INADDR_ANY and the port is taken on all
    // IPv4 interfaces.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(3009);
    // listen runs only after a successful bind. If socket failed, fd_ is -1, bind fails too and
    // held_ ends up false, which makes the test skip.
    held_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            ::listen(fd_, 1) == 0;
  }
  ~PortHolder() { ::close(fd_); }
  bool held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
};

TEST_F(DaemonProcess, LogFileAlsoHoldsWhatGoesToStandardError) {
  // Declared before the daemon, so it is destroyed after it and the port stays taken for the
  // daemon's whole life.
  PortHolder port;
  if (!port.held()) GTEST_SKIP() << "port 3009 is in use on this machine";
  const auto log = home.path() / "daemon.log";
  ChildProcess daemon(QUORVANT_DAEMON_BINARY, {"--log-file", log.string()}, env());
  ASSERT_TRUE(daemon.wait_for_output(kStartLine, 10s)) << daemon.output() << daemon.errors();
  const std::string failure = "Local telemetry API cannot listen on port 3009";
  // The failure may come after the start line, so standard error is polled: 100 rounds of 100 ms,
  // about 10 s at most.
  for (int i = 0; i < 100 && daemon.errors().find(failure) == std::string::npos; ++i) {
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_NE(daemon.errors().find(failure), std::string::npos) << daemon.errors();
  // front() needs at least one line, which the assertion above guarantees by having found the
  // failure text.
  const std::string error_line = lines_of(daemon.errors()).front();
  daemon.send_signal(SIGINT);
  // A telemetry API that could not listen does not end the daemon: it runs until the signal and
  // still exits with 0.
  EXPECT_EQ(daemon.wait_for_exit(10s), 0);
  const std::vector<std::string> logged = lines_of(read_file(log));
  EXPECT_NE(std::find(logged.begin(), logged.end(), error_line), logged.end()) << read_file(log);
  EXPECT_EQ(logged.back(), kShutdownLine);
}
#endif

TEST_F(DaemonProcess, SetRigIdStoresTheIdAsSetupDoesOrRefusesIt) {
#ifdef _WIN32
  const auto stored = home.path() / "AppData" / "Local" / "Quorvant" / ".env.local";
  const std::string line = "RIG_ID=\"rig-07\"\r\n";
#else
  const auto stored = home.path() / ".quorvant" / ".env.local";
  const std::string line = "RIG_ID=\"rig-07\"\n";
#endif
  ChildProcess set(QUORVANT_DAEMON_BINARY, {"--set-rig-id", "rig-07"}, env());
  EXPECT_EQ(set.wait_for_exit(30s), 0) << set.output() << set.errors();
  // The whole file is compared, so the quotes, the platform's line end and the absence of other
  // content are all checked.
  EXPECT_EQ(read_file(stored), line);

  // A quote, a backslash or a line break inside the id would disturb the quoted one-line form
  // `RIG_ID="..."`.
  for (const char* refused : {"", "rig\"07", "rig\\07", "rig\n07"}) {
    ChildProcess bad(QUORVANT_DAEMON_BINARY, {"--set-rig-id", refused}, env());
    EXPECT_EQ(bad.wait_for_exit(10s), 1) << refused;
    EXPECT_NE(bad.errors().find("Refused rig id"), std::string::npos) << bad.errors();
  }
  EXPECT_EQ(read_file(stored), line) << "a refused id changes nothing";
}

TEST_F(DaemonProcess, SetApiKeyStoresTheVenueKeyAndClearApiKeyRemovesIt) {
#ifdef _WIN32
  const auto stored = home.path() / "AppData" / "Local" / "Quorvant" / "api-key";
#else
  const auto stored = home.path() / ".quorvant" / "api-key";
#endif
  // The refusals come first, while no key is stored, so that a file found here can only come from
  // a refused key. The status is 2, where a refused rig id gives 1.
  for (const char* refused : {"short-key", "venue key with spaces", ""}) {
    ChildProcess bad(QUORVANT_DAEMON_BINARY, {"--set-api-key", refused}, env());
    EXPECT_EQ(bad.wait_for_exit(10s), 2) << refused;
    EXPECT_EQ(bad.errors().rfind("Refused venue key: ", 0), 0u) << bad.errors();
    EXPECT_FALSE(std::filesystem::exists(stored)) << refused;
  }
  ChildProcess set(QUORVANT_DAEMON_BINARY, {"--set-api-key", "venue-key-0123456789"}, env());
  EXPECT_EQ(set.wait_for_exit(30s), 0) << set.output() << set.errors();
  EXPECT_EQ(read_file(stored), "venue-key-0123456789\n");
  EXPECT_EQ(set.output().find("venue-key-0123456789"), std::string::npos) << "never shown";
  // The first round removes the file; the second finds no key and still exits with 0, so clearing
  // can be repeated.
  for (const char* said : {"Venue key cleared", "No venue key was set"}) {
    ChildProcess clear(QUORVANT_DAEMON_BINARY, {"--clear-api-key"}, env());
    EXPECT_EQ(clear.wait_for_exit(30s), 0) << clear.errors();
    EXPECT_EQ(clear.output().rfind(said, 0), 0u) << clear.output();
    EXPECT_FALSE(std::filesystem::exists(stored));
  }
}

TEST_F(DaemonProcess, HelpVersionAndAMissingValueLeaveAtOnce) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out_start;
    std::string err_start;
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: quorvant-daemon [options]", ""},
      {{"--version"}, 0, "quorvant-daemon ", ""},
      {{"--log-file"}, 2, "", "quorvant-daemon: --log-file needs a value (see --help)"},
  };
  for (const auto& c : cases) {
    ChildProcess program(QUORVANT_DAEMON_BINARY, c.args, env());
    // The status tells a request for information (0) from a wrong command line (2).
    EXPECT_EQ(program.wait_for_exit(10s), c.status) << c.args[0];
    // rfind from position 0 can match only at the very start, so this is a prefix test. It leaves
    // the version number after "quorvant-daemon " open.
    EXPECT_EQ(program.output().rfind(c.out_start, 0), 0u) << program.output();
    EXPECT_EQ(program.errors().rfind(c.err_start, 0), 0u) << program.errors();
    EXPECT_EQ(program.output().find(kStartLine), std::string::npos);
  }
}

}  // namespace
