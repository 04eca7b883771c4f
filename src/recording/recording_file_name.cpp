/*
 * Builds recording file names from a UTC wall time and an attempt number, and splits such names
 * back into those parts. Parsing checks the shape of a name, not whether its digits form a real
 * date.
 */
#include "recording/recording_file_name.h"

#include <fmt/format.h>

#include <chrono>
#include <string_view>

namespace quorvant::recording {

namespace {

constexpr std::string_view kExtension = ".qrec";
constexpr std::size_t kStartLength = 15;  // YYYYMMDD-HHMMSS
constexpr std::size_t kMaxAttemptDigits = 4;

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::string recording_file_name(std::int64_t wall_ns, int attempt) {
  using namespace std::chrono;
  // floor rounds towards the past even before 1970, where a plain cast would round towards zero:
  // -1 ns becomes 23:59:59 of the day before.
  const sys_seconds seconds =
      floor<std::chrono::seconds>(sys_time<nanoseconds>(nanoseconds(wall_ns)));
  const sys_days day = floor<days>(seconds);
  const year_month_day date(day);
  const hh_mm_ss time(seconds - day);
  std::string name = fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", int(date.year()),
                                 unsigned(date.month()), unsigned(date.day()), time.hours().count(),
                                 time.minutes().count(), time.seconds().count());
  if (attempt > 1) name += fmt::format("-{}", attempt);
  return name + std::string(kExtension);
}

std::optional<RecordingName> parse_recording_file_name(const std::string& name) {
  // The length check comes first: it guarantees the 15 characters of the start, so the fixed
  // positions read below exist.
  if (name.size() < kStartLength + kExtension.size() || !name.ends_with(kExtension)) {
    return std::nullopt;
  }
  const std::string_view stem(name.data(), name.size() - kExtension.size());
  const std::string_view start = stem.substr(0, kStartLength);
  if (!all_digits(start.substr(0, 8)) || start[8] != '-' || !all_digits(start.substr(9))) {
    return std::nullopt;
  }
  RecordingName parsed{std::string(start), 1};
  if (stem.size() == kStartLength) return parsed;
  // A stem of 16 characters leaves this empty, which all_digits() refuses.
  const std::string_view attempt = stem.substr(kStartLength + 1);
  // Four digits cap the number at 9999, so the sum below cannot overflow an int.
  if (stem[kStartLength] != '-' || !all_digits(attempt) || attempt.size() > kMaxAttemptDigits) {
    return std::nullopt;
  }
  parsed.attempt = 0;
  for (const char digit : attempt) parsed.attempt = parsed.attempt * 10 + (digit - '0');
  return parsed;
}

}  // namespace quorvant::recording
