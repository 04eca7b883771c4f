/*
 * Checks parse_iso8601_time, which turns a date text into seconds since 1970 in UTC. Most accepted
 * forms are spellings of one instant, kNoonUtc, so a wrong offset or field shows as a difference
 * in seconds. Texts without an offset are read in the process's time zone, so their test fixes
 * that zone for its duration.
 */
#include "session/iso8601_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>
#include <string_view>

using namespace quorvant;
using namespace quorvant::session;

namespace {

// 2024-05-01T12:00:00Z
constexpr double kNoonUtc = 1'714'564'800.0;

TEST(Iso8601Time, ZoneOffsetsAndFractions) {
  // An offset is subtracted from the written time: 06:30:00.5 at -05:30 is 12:00:00.5 UTC. In the
  // -23:59 case, midnight lies 12 hours before noon and the offset adds 23 hours and 59 minutes.
  // From February 29 to May 1 it is 1 + 31 + 30 = 62 days.
  const std::vector<std::pair<std::string, double>> cases = {
      {"2024-05-01T12:00:00Z", kNoonUtc},
      {"2024-05-01T12:00:00z", kNoonUtc},
      {"2024-05-01T12:00:00+00:00", kNoonUtc},
      {"2024-05-01T14:00:00+02:00", kNoonUtc},
      {"2024-05-01T14:00:00+0200", kNoonUtc},
      {"2024-05-01T14:00:00+02", kNoonUtc},
      {"2024-05-01T06:30:00.5-05:30", kNoonUtc + 0.5},
      {"2024-05-01T12:00:00.123456Z", kNoonUtc + 0.123456},
      {"2024-05-01T12:00:00.123Z", kNoonUtc + 0.123},
      {"2024-05-01 12:00:00Z", kNoonUtc},
      {"2024-05-01T12:00Z", kNoonUtc},
      {"2024-05-01T14:00+02:00", kNoonUtc},
      {"2024-05-01T12:00:00.1234567Z", kNoonUtc + 0.1234567},           // .NET
      {"2024-05-01T12:00:00.123456789+00:00", kNoonUtc + 0.123456789},  // Go
      {"2024-05-01T12:00:00.5000000000000000001Z", kNoonUtc + 0.5},
      {"2024-05-01T12:00:00.0Z", kNoonUtc},
      {"2024-05-01T09:30:00-02:30", kNoonUtc},
      {"2024-05-01T00:00:00-23:59", kNoonUtc - 12 * 3600 + 23 * 3600 + 59 * 60},
      {"2024-02-29T12:00:00Z", kNoonUtc - 62 * 86400},
      {"1970-01-01T00:00:00Z", 0.0},
  };
  for (const auto& [text, seconds] : cases) {
    SCOPED_TRACE(text);
    EXPECT_DOUBLE_EQ(parse_iso8601_time(text), seconds);
  }
}

TEST(Iso8601Time, TextsThatAreNoDateFail) {
  for (const char* text :
       {"", "soon", "2024-13-01T00:00:00Z", "2024-02-30T12:00:00Z", "2024-05-01T25:00:00Z",
        "2024-05-01T12:00:00Zjunk", " 2024-05-01T12:00:00Z", "2024-05-01T12:00:00+02:00:00:00",
        // Broken offsets and seconds: once read past the date library's checks.
        "2024-05-01T12:00-+02:00", "2024-05-01T12:00:0-Z", "2024-05-01T12:00:00+",
        "2024-05-01T12:00:00+2", "2024-05-01T12:00:00+02:", "2024-05-01T12:00:00+02:5",
        "2024-05-01T12:00:00+24:00", "2024-05-01T12:00:00+02:60", "2024-05-01T12:00:00--02:00",
        "2024-05-01T12:00:00ZZ",
        // Broken fields.
        "2024-05-01T12", "2024-05-01T12Z", "2024-05-01T12:0", "2024-05-01T12:60",
        "2024-05-01T12:00:60Z", "2024-05-01T12:00:00.Z", "2024-05-01T12:00:00.", "2024-05-01T",
        "2024-05-01Z", "2024-5-01T12:00:00Z", "24-05-01T12:00:00Z", "2024/05/01T12:00:00Z",
        "2024-05-01t12:00:00Z", "2024-05-01T12:00:00 Z", "2024-05-01T12:00:00.5.5Z", "2024-05-00",
        "2024-00-01", "+2024-05-01", "2024-05-01\n"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(parse_iso8601_time(text), std::runtime_error);
  }
  // The length 21 takes in the zero byte after the 20 visible characters; passed as a plain C
  // string, the text would end before it and parse.
  EXPECT_THROW(parse_iso8601_time(std::string_view("2024-05-01T12:00:00Z\0", 21)),
               std::runtime_error);
}

#ifndef _WIN32
// Sets the process's time zone (a POSIX TZ rule, no database needed) for one test.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* rule) {
    // The old value is copied because setenv may invalidate the pointer getenv returned.
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", rule, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      // A zone that was not set must be removed again, since an empty TZ is not the same as none.
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST(Iso8601Time, TextWithoutOffsetIsLocalTime) {
  // POSIX offsets count the other way round: -2 means local time is UTC plus two hours, so 14:00
  // here is noon UTC.
  ScopedTimeZone zone("XST-2");  // two hours ahead of UTC, no daylight saving
  EXPECT_DOUBLE_EQ(parse_iso8601_time("2024-05-01T14:00:00"), kNoonUtc);
  EXPECT_DOUBLE_EQ(parse_iso8601_time("2024-05-01T14:00:00.25"), kNoonUtc + 0.25);
  EXPECT_DOUBLE_EQ(parse_iso8601_time("2024-05-01 14:00"), kNoonUtc);
  // A date alone means local midnight, 14 hours before 14:00 local time.
  EXPECT_DOUBLE_EQ(parse_iso8601_time("2024-05-01"), kNoonUtc - 14 * 3600);
}
#endif

}  // namespace
