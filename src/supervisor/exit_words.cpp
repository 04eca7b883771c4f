/*
 * Turns the way a child process ended, and a length of time, into short phrases for people to
 * read. A signal is looked up in one table; any other end value is tried as a Windows exception
 * code first and falls back to a plain exit status.
 */
#include "supervisor/exit_words.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <string_view>

namespace quorvant::supervisor {

namespace {

struct Named {
  std::uint32_t value;
  std::string_view words;
};

// POSIX signals by their Linux numbers (the supervisor's POSIX side is Linux).
constexpr Named kSignals[] = {
    {1, "hung up (SIGHUP)"},
    {2, "interrupted (SIGINT)"},
    {3, "quit (SIGQUIT)"},
    {4, "illegal instruction (SIGILL)"},
    {5, "trap (SIGTRAP)"},
    {6, "abort (SIGABRT)"},
    {7, "bus error (SIGBUS)"},
    {8, "arithmetic fault (SIGFPE)"},
    {9, "killed"},
    {11, "segmentation fault (SIGSEGV)"},
    {13, "broken pipe (SIGPIPE)"},
    {15, "terminated (SIGTERM)"},
    {24, "CPU time limit (SIGXCPU)"},
    {31, "bad system call (SIGSYS)"},
};

// Windows exception codes a process can end with.
constexpr Named kExceptions[] = {
    {0xC0000005, "access violation"},
    {0xC0000006, "in-page error"},
    {0xC000001D, "illegal instruction"},
    {0xC0000025, "noncontinuable exception"},
    {0xC000008C, "array bounds exceeded"},
    {0xC000008E, "floating-point division by zero"},
    {0xC0000094, "integer division by zero"},
    {0xC0000095, "integer overflow"},
    {0xC0000096, "privileged instruction"},
    {0xC00000FD, "stack overflow"},
    {0xC0000374, "heap corruption"},
    {0xC0000409, "fail fast (stack buffer overrun or abort)"},
    {0xC000013A, "ended by Ctrl+C"},
    {0x80000003, "breakpoint"},
    {0x40000015, "abort"},
};

// An empty result means no match, which the caller tests for; no table entry has empty words.
std::string_view find(const auto& table, std::uint32_t value) {
  for (const Named& entry : table) {
    if (entry.value == value) return entry.words;
  }
  return {};
}

}  // namespace

std::string exit_in_words(const platform::ChildEnd& end) {
  if (end.kind == platform::ChildEnd::Kind::signal) {
    const std::string_view words = find(kSignals, end.value);
    return words.empty() ? fmt::format("signal {}", end.value) : std::string(words);
  }
  const std::string_view words = find(kExceptions, end.value);
  // The table comes before the range test because 0x80000003 and 0x40000015 lie below 0xC0000000
  // and would otherwise read as exit statuses.
  if (!words.empty()) return fmt::format("{} (0x{:08X})", words, end.value);
  // Windows status codes from 0xC0000000 up have error severity, so an unlisted one is still shown
  // as an exception, in hex.
  if (end.value >= 0xC0000000u) return fmt::format("exception 0x{:08X}", end.value);
  return fmt::format("exit status {}", end.value);
}

std::string seconds_in_words(double seconds) {
  if (seconds < 10) return fmt::format("{:.1f} s", seconds);
  // Rounding down keeps the units consistent: 119.9 gives "119 s" and 120 gives "2 min 0 s".
  const auto whole = static_cast<long long>(std::floor(seconds));
  if (whole < 120) return fmt::format("{} s", whole);
  if (whole < 3600) return fmt::format("{} min {} s", whole / 60, whole % 60);
  // Leftover seconds are dropped here: 3725 is 62 whole minutes, so it gives "1 h 2 min".
  return fmt::format("{} h {} min", whole / 3600, whole / 60 % 60);
}

}  // namespace quorvant::supervisor
