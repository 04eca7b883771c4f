// The supervisor as a process, on Linux and under Wine: the test build of
// the program (quorvant-daemon-faults, with test-only faults and short
// times) run with --supervise, its daemon killed, faulted and hung.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "child_process.h"
#include "file_text.h"
#include "process_tree.h"
#include "raw_client.h"
#include "temp_dir.h"

using namespace quorvant;
using namespace quorvant::testing;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A daemon logs this once it serves, so its count in the log tells how many runs got that far: 2
// after one restart.
constexpr char kServing[] = "Started local telemetry API on port 3009";
// Only the fixed start of the line. The reason follows it, then "; dump " with a path if there is
// one, then "; restart " with the number and the delay.
constexpr char kRestartLine[] = "WARNING:Quorvant-Supervisor:Daemon ended: ";
// An upper limit for waits, not an expected duration: the polling loops return as soon as their
// condition holds.
constexpr auto kPatience = 20s;

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // The search goes on one character after each match, so overlapping matches count too: "aa" is
  // found twice in "aaa".
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// An exception from the round trip or from splitting the answer counts as "no answer". The polling
// loops can therefore call this while no daemon listens on the port.
bool status_answers() {
  try {
    const RawAnswer answer =
        split_answer(round_trip(3009, "GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    return answer.status_line.find("200") != std::string::npos;
  } catch (const std::exception&) {
    return false;
  }
}

#ifndef _WIN32
// What scripts/read-backtrace.sh makes of a backtrace file.
std::string read_backtrace(const fs::path& file) {
  // The scripts directory is looked for two levels above the fixtures directory. The macro must
  // not end in a slash, since the first parent_path() would then remove only that slash.
  const fs::path script =
      fs::path(QUORVANT_FIXTURES_DIR).parent_path().parent_path() / "scripts" / "read-backtrace.sh";
  // Run through bash, so the script needs no execute permission.
  ChildProcess reader("/bin/bash", {script.string(), file.string()});
  EXPECT_EQ(reader.wait_for_exit(kPatience), 0) << reader.errors();
  return reader.output();
}

// The unnamed parameter gives this the same signature as the Windows version, which needs the
// program's output, so the tests call either one without a platform switch.
void check_dump_names_the_fault(const fs::path& dump, const std::string&) {
  const std::string read = read_backtrace(dump);
  // The line breaks in the pattern are part of the check: the address must stand on the line right
  // after the signal, and 0x100 would not pass for 0x10.
  EXPECT_NE(read.find("signal SIGSEGV (segmentation fault)\nfault address 0x10\n"),
            std::string::npos)
      << read;
  const std::string heading = "faulting instruction:\n";
  const auto at = read.find(heading);
  ASSERT_NE(at, std::string::npos) << read;
  const auto start = at + heading.size();
  // Cuts out the single line after the heading, so the function must be named there and not merely
  // elsewhere in the backtrace. Without a line end, substr stops at the end of the text.
  const std::string faulting = read.substr(start, read.find('\n', start) - start);
  EXPECT_NE(faulting.find("quorvant::testing::fault_by_bad_write"), std::string::npos) << read;
}

void check_dump_names_the_hang(const fs::path& dump, const std::string&) {
  const std::string read = read_backtrace(dump);
  EXPECT_NE(read.find("signal SIGABRT (abort)"), std::string::npos) << read;
  // A hang has no faulting instruction to look at, so the function may appear anywhere in the
  // backtrace.
  EXPECT_NE(read.find("quorvant::testing::hang_the_main_loop"), std::string::npos) << read;
}
#else
// The exception a minidump holds: its code, address and (for an access
// violation) the address read or written.
struct DumpedException {
  // Zeros stand for a minidump without an exception, which the check of a hang's dump expects.
  std::uint32_t code = 0;
  std::uint64_t address = 0;
  std::uint64_t accessed = 0;
};

template <typename T>
T at(const std::string& bytes, std::size_t offset) {
  T value{};
  // The copy allows offsets that are not aligned for T. A read past the end yields zero, so a
  // truncated dump fails the comparisons instead of reading outside the string.
  if (offset + sizeof(T) <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

// Tells two cases apart: an empty optional for a file that is no minidump, and an all-zero result
// for a minidump without an exception stream.
std::optional<DumpedException> exception_in(const fs::path& dump) {
  const std::string bytes = read_file(dump);
  if (bytes.substr(0, 4) != "MDMP") return std::nullopt;
  const auto streams = at<std::uint32_t>(bytes, 8);
  const auto directory = at<std::uint32_t>(bytes, 12);
  for (std::uint32_t i = 0; i < streams; ++i) {
    // Directory entries are 12 bytes long, with the type first and the file offset of the data at
    // byte 8. With the directory at 32, entry 2 starts at 56 and its data offset is read at 64.
    const std::size_t entry = directory + 12 * i;
    if (at<std::uint32_t>(bytes, entry) != 6) continue;  // the exception stream
    // The stream starts with the thread id and padding, 8 bytes before the exception record. For
    // data at 1000 the record is at 1008, the code is read there, the exception address at 1024
    // and the accessed address at 1048.
    const std::size_t record = at<std::uint32_t>(bytes, entry + 8) + 8;
    return DumpedException{at<std::uint32_t>(bytes, record), at<std::uint64_t>(bytes, record + 16),
                           at<std::uint64_t>(bytes, record + 32 + 8)};
  }
  return DumpedException{};
}

// The address the test program printed after `marker`, or 0.
std::uint64_t function_address(const std::string& output, const std::string& marker) {
  const auto found = output.find(marker);
  // An ASSERT cannot be used in a function that returns a value, so the failure is recorded here
  // and the next line leaves with 0.
  EXPECT_NE(found, std::string::npos) << output;
  if (found == std::string::npos) return 0;
  // In base 16, stoull accepts a leading 0x and stops at the first character that is no hex digit,
  // so the output after the address does no harm.
  return std::stoull(output.substr(found + marker.size()), nullptr, 16);
}

// The dump's exception is the bad write, at the faulting function's first
// instructions (its address as the daemon printed it).
void check_dump_names_the_fault(const fs::path& dump, const std::string& output) {
  const auto exception = exception_in(dump);
  ASSERT_TRUE(exception.has_value()) << "not a minidump";
  EXPECT_EQ(exception->code, 0xC0000005u);
  EXPECT_EQ(exception->accessed, 0x10u);
  const std::uint64_t function = function_address(output, "test fault function at ");
  // The two checks form a half-open range: for a function at 0x1000, addresses from 0x1000 to
  // 0x101F pass.
  EXPECT_GE(exception->address, function);
  EXPECT_LT(exception->address, function + 32) << "the fault is in fault_by_bad_write";
}

// A hang's dump has no exception, and a stack in it holds a return address
// inside the function the loop hangs in.
void check_dump_names_the_hang(const fs::path& dump, const std::string& output) {
  const auto exception = exception_in(dump);
  ASSERT_TRUE(exception.has_value()) << "not a minidump";
  EXPECT_EQ(exception->code, 0u);
  const std::uint64_t function = function_address(output, "test hang function at ");
  const std::string bytes = read_file(dump);
  bool found = false;
  // The scan moves by single bytes because a stack copy may start at any offset in the file.
  // Writing the limit as i + 8 <= size also keeps it right for a file shorter than 8 bytes, where
  // size - 8 would wrap around.
  for (std::size_t i = 0; !found && i + 8 <= bytes.size(); ++i) {
    const auto value = at<std::uint64_t>(bytes, i);
    // A return address lies after a call instruction, so it is greater than the function's own
    // address. The strict comparison keeps a mere pointer to the function from counting.
    found = value > function && value < function + 0x80;
  }
  EXPECT_TRUE(found) << "no stack in the dump returns into hang_the_main_loop";
}
#endif

class SupervisorProcess : public ::testing::Test {
 protected:
  std::map<std::string, std::string> env(std::map<std::string, std::string> more = {}) const {
    std::map<std::string, std::string> all{
        {"HOME", home.path().string()},
        {"USERPROFILE", home.path().string()},
        {"LOCALAPPDATA", (home.path() / "AppData" / "Local").string()},
        {"QUORVANT_SIM_MEMORY", (home.path() / "no-simulator").string()},
        {"QUORVANT_TEST_FIRST_DELAY", "0.2"},
        {"DISPLAY", ""}};
    // Applied after the defaults, so a test's value wins: a first delay of "1" replaces "0.2".
    for (auto& [name, value] : more) all[name] = value;
    return all;
  }

  // Supervisors started in one test share the same log file, so counts taken from it cover all of
  // them.
  std::unique_ptr<ChildProcess> supervise(std::map<std::string, std::string> more = {}) {
    return std::make_unique<ChildProcess>(
        QUORVANT_DAEMON_FAULTS_BINARY,
        std::vector<std::string>{"--supervise", "--log-file", log.string()}, env(std::move(more)));
  }

  std::string logged() const { return read_file(log); }

  // Waits until the log holds `text` `count` times.
  bool wait_for_log(const std::string& text, std::size_t count = 1,
                    std::chrono::milliseconds patience = kPatience) const {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // More than `count` occurrences also pass, so tests that need an exact number check it
    // afterwards. The log is read before the deadline is looked at, so it is checked at least
    // once.
    while (count_of(logged(), text) < count) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }

  // The daemon the supervisor runs now, once it serves.
  std::optional<std::int64_t> daemon_of(const ChildProcess& supervisor) const {
    const auto children = children_of(supervisor.pid());
    // With no child there is no daemon to name, and with several it would be unclear which one it
    // is; both cases give an empty result.
    if (children.size() != 1) return std::nullopt;
    return children.front();
  }

  // --stop ends the supervisor and its daemon; nothing is left running.
  void stop_all(ChildProcess& supervisor, std::optional<std::int64_t> daemon) {
    // The order matters: --stop has to return first, then the supervisor gets only 2 s to be gone,
    // and only then are the daemon, the children and the port checked. An empty `daemon` skips
    // just the check of its process id.
    ChildProcess stop(QUORVANT_DAEMON_FAULTS_BINARY, {"--stop"}, env());
    EXPECT_EQ(stop.wait_for_exit(kPatience), 0) << stop.output() << stop.errors();
    EXPECT_EQ(supervisor.wait_for_exit(2s), 0) << logged();
    if (daemon) {
      EXPECT_FALSE(process_runs(*daemon)) << "the daemon outlived --stop";
    }
    EXPECT_TRUE(children_of(supervisor.pid()).empty());
    EXPECT_FALSE(status_answers()) << "something still serves /status";
  }

  // The restart line's dump, as a path.
  fs::path dump_of(const std::string& line) const {
    const auto at = line.find("; dump ");
    if (at == std::string::npos) return {};
    const auto end = line.find("; restart", at);
    // "; dump " is 7 characters long. With it at 50 and "; restart" at 70, the path is the 13
    // characters from 57 on. A line without a dump gives an empty path, which the callers assert
    // against.
    return fs::path(line.substr(at + 7, end - at - 7));
  }

  // Returns the first restart line in the log, without its line end, or an empty string if there
  // was no restart.
  std::string restart_line() const {
    const std::string text = logged();
    const auto at = text.find(kRestartLine);
    if (at == std::string::npos) return "";
    return text.substr(at, text.find_first_of("\r\n", at) - at);
  }

  TempDir home;
  // Initialised from `home`, so it must stay declared after it: members are initialised in the
  // order of declaration.
  const fs::path log = home.path() / "logs" / "quorvant-daemon.log";
};

TEST_F(SupervisorProcess, AKilledDaemonIsBackServingStatusWithinTheBackOff) {
  auto supervisor = supervise({{"QUORVANT_TEST_FIRST_DELAY", "1"}});
  ASSERT_TRUE(wait_for_log(kServing)) << logged();
  const auto first = daemon_of(*supervisor);
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(status_answers());

  // Taken before the kill, so the measured time covers the kill, the back-off and the new start.
  const auto killed_at = std::chrono::steady_clock::now();
  kill_process(*first);
  // The killed daemon's end must be seen first. Otherwise the next loop could take a last answer
  // from the old daemon for the restarted one and measure almost nothing.
  while (status_answers() && std::chrono::steady_clock::now() - killed_at < 5s) {
    std::this_thread::sleep_for(5ms);
  }
  while (!status_answers() && std::chrono::steady_clock::now() - killed_at < kPatience) {
    std::this_thread::sleep_for(5ms);
  }
  const auto back = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed_at);
  ASSERT_TRUE(status_answers()) << logged();
  std::cout << "kill to /status answering again: " << back.count() << " s\n";
  RecordProperty("kill_to_status_ms", static_cast<int>(back.count() * 1000));
  EXPECT_LT(back.count(), 1.0 + 3.0) << "the back-off is 1 s, a start takes well under 3 s";

  EXPECT_EQ(count_of(logged(), kServing), 2u) << logged();
  const std::string line = restart_line();
  // On Windows a killed process shows only an exit status, here 1, while on Linux the supervisor
  // can tell that it was killed.
  EXPECT_TRUE(line.starts_with(std::string(kRestartLine) +
                               (kWindows ? "exit status 1; it ran " : "killed; it ran ")))
      << line;
  EXPECT_NE(line.find("; restart 1 in 1.0 s"), std::string::npos) << line;
  EXPECT_NE(logged().find("Started by the supervisor (restart 1; the last run ended: " +
                          std::string(kWindows ? "exit status 1" : "killed") + ")"),
            std::string::npos)
      << logged();
  // The metrics carry the same count and reason.
  const std::string metrics =
      split_answer(round_trip(3009, "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")).body;
  EXPECT_NE(metrics.find("quorvant_daemon_restarts_total 1\n"), std::string::npos) << metrics;
  EXPECT_NE(metrics.find(std::string("reason=\"") + (kWindows ? "exit status 1" : "killed") + "\""),
            std::string::npos)
      << metrics;
  const auto second = daemon_of(*supervisor);
  // has_value() comes first, so an empty optional is not dereferenced. A different process id
  // shows that a new daemon is serving.
  EXPECT_TRUE(second.has_value() && *second != *first);
  stop_all(*supervisor, second);
}

// Faults of the test build: each restarted, its end in words in the log.
TEST_F(SupervisorProcess, AFaultIsRestartedAndTheLogSaysWhy) {
  const struct {
    const char* fault;
    const char* words;
  } cases[] = {
      {"exit-3", "exit status 3"},
      {"abort", kWindows ? "abort" : "abort (SIGABRT)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    // Each case counts serving lines from zero, so the previous case's log has to go. Its
    // supervisor has ended by then, and in the first round remove simply finds no file.
    fs::remove(log);
    auto supervisor = supervise({{"QUORVANT_TEST_FAULT", c.fault}});
    // The second serving line comes from the restarted daemon, so the restart line is looked for
    // only after a restart has happened.
    ASSERT_TRUE(wait_for_log(kServing, 2)) << logged();
    EXPECT_TRUE(restart_line().starts_with(std::string(kRestartLine) + c.words)) << logged();
    stop_all(*supervisor, daemon_of(*supervisor));
  }
}

// The dump of a fault names the faulting function.
TEST_F(SupervisorProcess, ABadWriteLeavesADumpThatNamesTheFaultingFunction) {
  auto supervisor = supervise({{"QUORVANT_TEST_FAULT", "bad-write"}});
  ASSERT_TRUE(wait_for_log(kServing, 2)) << logged();
  const std::string line = restart_line();
  EXPECT_TRUE(
      line.starts_with(std::string(kRestartLine) + (kWindows ? "access violation (0xC0000005)"
                                                             : "segmentation fault (SIGSEGV)")))
      << line;
  const fs::path dump = dump_of(line);
  ASSERT_FALSE(dump.empty()) << line;
  ASSERT_TRUE(fs::is_regular_file(dump)) << dump;
  // Stopped before the dump is examined, so a failed check of its content leaves no processes
  // running.
  stop_all(*supervisor, daemon_of(*supervisor));
  check_dump_names_the_fault(dump, supervisor->output());
}

TEST_F(SupervisorProcess, AHungDaemonIsDumpedAndRestarted) {
  // The shortened limit of 2 s returns in the restart line as "no heartbeat for 2.0 s".
  auto supervisor = supervise({{"QUORVANT_TEST_FAULT", "hang"}, {"QUORVANT_TEST_HANG_AFTER", "2"}});
  ASSERT_TRUE(wait_for_log(kServing, 2)) << logged();
  EXPECT_NE(logged().find("ERROR:Quorvant-Supervisor:The daemon's main loop has not moved for "),
            std::string::npos);
  const std::string line = restart_line();
  EXPECT_TRUE(line.starts_with(std::string(kRestartLine) + "hung: no heartbeat for 2.0 s")) << line;
  const fs::path dump = dump_of(line);
  ASSERT_FALSE(dump.empty()) << line;
  ASSERT_TRUE(fs::is_regular_file(dump)) << dump;
  stop_all(*supervisor, daemon_of(*supervisor));
  check_dump_names_the_hang(dump, supervisor->output());
}

TEST_F(SupervisorProcess, ADaemonRefusedAsTheSecondIsNotRetried) {
  // Runs without a supervisor and without --log-file, so the shared log holds only what the
  // supervised side writes.
  ChildProcess plain(QUORVANT_DAEMON_FAULTS_BINARY, {}, env());
  ASSERT_TRUE(plain.wait_for_output(kServing, kPatience)) << plain.output();
  auto supervisor = supervise();
  EXPECT_EQ(supervisor->wait_for_exit(kPatience), 1) << logged();
  EXPECT_EQ(count_of(logged(), "CRITICAL: Another Quorvant Daemon instance is already running!"),
            1u)
      << logged();
  EXPECT_NE(logged().find("The daemon was refused: another daemon runs on this machine"),
            std::string::npos);
  // Together with the single refusal counted above, this shows that the supervisor gave up after
  // one attempt instead of trying again after its delay.
  EXPECT_EQ(logged().find(kRestartLine), std::string::npos) << logged();
  ChildProcess stop(QUORVANT_DAEMON_FAULTS_BINARY, {"--stop"}, env());
  EXPECT_EQ(stop.wait_for_exit(kPatience), 0);
  EXPECT_EQ(plain.wait_for_exit(kPatience), 0);
}

// Windows: the job object ends the daemon with its supervisor; Linux: the
// parent-death signal.
TEST_F(SupervisorProcess, ADaemonDoesNotOutliveAKilledSupervisor) {
  auto supervisor = supervise();
  ASSERT_TRUE(wait_for_log(kServing)) << logged();
  const auto daemon = daemon_of(*supervisor);
  ASSERT_TRUE(daemon.has_value());
  kill_process(supervisor->pid());
  // Only the fact that it ended is checked, since the status of a killed process differs between
  // the platforms.
  ASSERT_TRUE(supervisor->wait_for_exit(kPatience).has_value());
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  // The system ends the daemon after the supervisor's death, not at the same moment, so its end is
  // polled for.
  while (process_runs(*daemon) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_FALSE(process_runs(*daemon));
}

TEST_F(SupervisorProcess, ASecondSupervisorIsRefused) {
  auto supervisor = supervise();
  ASSERT_TRUE(wait_for_log(kServing)) << logged();
  auto second = supervise();
  // The second supervisor has exited before the log is read, so its refusal can be counted without
  // another wait.
  EXPECT_EQ(second->wait_for_exit(kPatience), 1) << logged();
  EXPECT_EQ(count_of(logged(), "CRITICAL: Another Quorvant supervisor is already running!"), 1u)
      << logged();
  EXPECT_EQ(count_of(logged(), kServing), 1u) << "the second started no daemon";
  stop_all(*supervisor, daemon_of(*supervisor));
}

}  // namespace
