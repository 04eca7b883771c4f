/*
 * Turns a count of seconds into HTTP date text: the count is floored, split into a calendar day
 * and a time of day, and written over a template with fixed places. Years that do not fit four
 * digits go through fmt instead.
 */
#include "local_api/wire/http_date.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>

namespace quorvant::local_api {

namespace {

// Writes `value` (below 10^digits) as `digits` decimal digits at `out`.
void put_digits(char* out, unsigned value, int digits) {
  // Fills from the right, so a short value gets leading zeros: 7 in two digits becomes "07".
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

}  // namespace

// Written by hand rather than formatted: every answer carries one.
std::string http_date(double seconds) {
  using namespace std::chrono;
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Floored, not cut towards zero, so that times before the epoch come out right: -0.5 becomes -1,
  // which is 23:59:59 on 31 Dec 1969.
  const sys_seconds time{std::chrono::seconds(static_cast<long long>(std::floor(seconds)))};
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss clock{time - day};
  const char* weekday_name = kDays[weekday{day}.c_encoding()];
  const char* month_name = kMonths[static_cast<unsigned>(date.month()) - 1];
  const int year = static_cast<int>(date.year());
  // put_digits() would keep only the last four digits, turning 10000 into "0000".
  if (year < 0 || year > 9999) {
    return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT", weekday_name,
                       static_cast<unsigned>(date.day()), month_name, year, clock.hours().count(),
                       clock.minutes().count(), clock.seconds().count());
  }
  // Each replacement is as long as what it covers, so the offsets below hold.
  std::string text = "Ddd, 00 Mmm 0000 00:00:00 GMT";
  text.replace(0, 3, weekday_name);
  put_digits(&text[5], static_cast<unsigned>(date.day()), 2);
  text.replace(8, 3, month_name);
  put_digits(&text[12], static_cast<unsigned>(year), 4);
  put_digits(&text[17], static_cast<unsigned>(clock.hours().count()), 2);
  put_digits(&text[20], static_cast<unsigned>(clock.minutes().count()), 2);
  put_digits(&text[23], static_cast<unsigned>(clock.seconds().count()), 2);
  return text;
}

}  // namespace quorvant::local_api
