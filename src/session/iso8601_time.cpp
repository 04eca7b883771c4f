#include "session/iso8601_time.h"

#include <date/date.h>
#include <fmt/format.h>

#include <ctime>
#include <optional>
#include <stdexcept>

namespace quorvant::session {

namespace {

// The fields of one date and time, each checked against its range.
struct TimeFields {
  int year = 0;
  unsigned month = 0;
  unsigned day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  double fraction = 0.0;              // of a second, from every digit given
  std::optional<int> offset_seconds;  // east of UTC; none for local time
};

// Reads the text from left to right; every step takes exactly the characters
// of its field or fails.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool at_end() const { return at_ == text_.size(); }

  bool take(char c) {
    if (at_end() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  bool take_any_of(std::string_view chars) {
    if (at_end() || chars.find(text_[at_]) == chars.npos) return false;
    ++at_;
    return true;
  }

  // Exactly `count` decimal digits.
  std::optional<int> digits(int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
      if (at_end() || text_[at_] < '0' || text_[at_] > '9') return std::nullopt;
      value = value * 10 + (text_[at_++] - '0');
    }
    return value;
  }

  // One or more digits after a decimal point, as the fraction they write.
  std::optional<double> fraction() {
    double value = 0.0;
    double scale = 1.0;
    std::size_t count = 0;
    for (; !at_end() && text_[at_] >= '0' && text_[at_] <= '9'; ++at_, ++count) {
      if (count < 15) {  // digits past a double's precision change nothing
        scale /= 10;
        value += (text_[at_] - '0') * scale;
      }
    }
    if (count == 0) return std::nullopt;
    return value;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

std::optional<int> in_range(std::optional<int> value, int low, int high) {
  if (!value || *value < low || *value > high) return std::nullopt;
  return value;
}

// "Z", "+hh:mm", "+hhmm" or "+hh" (or "-"): seconds east of UTC.
std::optional<int> read_offset(Reader& in) {
  if (in.take_any_of("Zz")) return 0;
  int sign = 0;
  if (in.take('+')) {
    sign = 1;
  } else if (in.take('-')) {
    sign = -1;
  } else {
    return std::nullopt;
  }
  const auto hours = in_range(in.digits(2), 0, 23);
  if (!hours) return std::nullopt;
  int minutes = 0;
  if (!in.at_end()) {
    in.take(':');
    const auto given = in_range(in.digits(2), 0, 59);
    if (!given) return std::nullopt;
    minutes = *given;
  }
  return sign * (*hours * 3600 + minutes * 60);
}

// hh:mm[:ss[.fraction]][offset], after the "T" or the space.
bool read_time(Reader& in, TimeFields& f) {
  const auto hour = in_range(in.digits(2), 0, 23);
  if (!hour || !in.take(':')) return false;
  const auto minute = in_range(in.digits(2), 0, 59);
  if (!minute) return false;
  f.hour = *hour;
  f.minute = *minute;
  if (in.take(':')) {
    const auto second = in_range(in.digits(2), 0, 59);
    if (!second) return false;
    f.second = *second;
    if (in.take('.')) {
      const auto fraction = in.fraction();
      if (!fraction) return false;
      f.fraction = *fraction;
    }
  }
  if (in.at_end()) return true;
  f.offset_seconds = read_offset(in);
  return f.offset_seconds.has_value() && in.at_end();
}

std::optional<TimeFields> read_fields(std::string_view text) {
  Reader in(text);
  TimeFields f;
  const auto year = in.digits(4);
  if (!year || !in.take('-')) return std::nullopt;
  const auto month = in_range(in.digits(2), 1, 12);
  if (!month || !in.take('-')) return std::nullopt;
  const auto day = in.digits(2);
  if (!day) return std::nullopt;
  f.year = *year;
  f.month = static_cast<unsigned>(*month);
  f.day = static_cast<unsigned>(*day);
  if (!date::year_month_day(date::year(f.year), date::month(f.month), date::day(f.day)).ok()) {
    return std::nullopt;
  }
  if (in.at_end()) return f;  // a date alone: local midnight
  if (!in.take_any_of("T ") || !read_time(in, f)) return std::nullopt;
  return f;
}

double utc_seconds(const TimeFields& f, int offset_seconds) {
  const date::sys_days day{date::year(f.year) / date::month(f.month) / date::day(f.day)};
  const long long seconds = static_cast<long long>(day.time_since_epoch().count()) * 86'400 +
                            f.hour * 3600 + f.minute * 60 + f.second - offset_seconds;
  return static_cast<double>(seconds) + f.fraction;
}

// Local time through the C library, so no time-zone database is needed.
std::optional<double> local_seconds(const TimeFields& f) {
  std::tm fields{};
  fields.tm_year = f.year - 1900;
  fields.tm_mon = static_cast<int>(f.month) - 1;
  fields.tm_mday = static_cast<int>(f.day);
  fields.tm_hour = f.hour;
  fields.tm_min = f.minute;
  fields.tm_sec = f.second;
  fields.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&fields);
  if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<double>(seconds) + f.fraction;
}

}  // namespace

double parse_iso8601_time(std::string_view text) {
  if (const auto fields = read_fields(text)) {
    if (fields->offset_seconds) return utc_seconds(*fields, *fields->offset_seconds);
    if (const auto seconds = local_seconds(*fields)) return *seconds;
  }
  throw std::runtime_error(fmt::format("Invalid ISO 8601 date and time: '{}'", text));
}

}  // namespace quorvant::session
