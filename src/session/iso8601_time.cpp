#include "session/iso8601_time.h"

#include <date/date.h>
#include <fmt/format.h>

#include <chrono>
#include <ctime>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using Micros = std::chrono::microseconds;

// Parses all of `text` with `format` into `time`; false unless every
// character was used.
template <class Time>
bool parse_whole(const std::string& text, const char* format, Time& time) {
  std::istringstream in(text);
  in >> date::parse(format, time);
  return !in.fail() && in.peek() == std::char_traits<char>::eof();
}

double to_seconds(Micros since_epoch) {
  return std::chrono::duration<double>(since_epoch).count();
}

std::optional<double> parse_with_offset(const std::string& text) {
  for (const char* format : {"%FT%T%Ez", "%FT%R%Ez", "%FT%T%z", "%FT%R%z"}) {
    date::sys_time<Micros> time;
    if (parse_whole(text, format, time)) return to_seconds(time.time_since_epoch());
  }
  return std::nullopt;
}

// Local time through the C library, so no time-zone database is needed.
std::optional<double> local_to_seconds(date::local_time<Micros> time) {
  const auto day = std::chrono::floor<date::days>(time);
  const date::year_month_day ymd(day);
  const date::hh_mm_ss<Micros> clock(time - day);
  std::tm fields{};
  fields.tm_year = static_cast<int>(ymd.year()) - 1900;
  fields.tm_mon = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
  fields.tm_mday = static_cast<int>(static_cast<unsigned>(ymd.day()));
  fields.tm_hour = static_cast<int>(clock.hours().count());
  fields.tm_min = static_cast<int>(clock.minutes().count());
  fields.tm_sec = static_cast<int>(clock.seconds().count());
  fields.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&fields);
  if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<double>(seconds) + to_seconds(clock.subseconds());
}

std::optional<double> parse_local(const std::string& text) {
  for (const char* format : {"%FT%T", "%FT%R", "%F"}) {
    date::local_time<Micros> time;
    if (parse_whole(text, format, time)) return local_to_seconds(time);
  }
  return std::nullopt;
}

}  // namespace

double parse_iso8601_time(std::string_view text) {
  std::string normal(text);
  // "Z" is the zone offset +00:00; a space may separate date and time.
  if (!normal.empty() && (normal.back() == 'Z' || normal.back() == 'z')) {
    normal.replace(normal.size() - 1, 1, "+00:00");
  }
  if (normal.size() > 10 && normal[10] == ' ') normal[10] = 'T';

  if (auto seconds = parse_with_offset(normal)) return *seconds;
  if (auto seconds = parse_local(normal)) return *seconds;
  throw std::runtime_error(fmt::format("Invalid ISO 8601 date and time: '{}'", text));
}
