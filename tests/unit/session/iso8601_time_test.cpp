#include "session/iso8601_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>

namespace {

// 2024-05-01T12:00:00Z
constexpr double kNoonUtc = 1'714'564'800.0;

TEST(Iso8601Time, ZoneOffsetsAndFractions) {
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
  };
  for (const auto& [text, seconds] : cases) {
    SCOPED_TRACE(text);
    EXPECT_DOUBLE_EQ(parse_iso8601_time(text), seconds);
  }
}

TEST(Iso8601Time, TextsThatAreNoDateFail) {
  for (const char* text :
       {"", "soon", "2024-13-01T00:00:00Z", "2024-02-30T12:00:00Z", "2024-05-01T25:00:00Z",
        "2024-05-01T12:00:00Zjunk", " 2024-05-01T12:00:00Z", "2024-05-01T12:00:00+02:00:00:00"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(parse_iso8601_time(text), std::runtime_error);
  }
}

#ifndef _WIN32
// Sets the process's time zone (a POSIX TZ rule, no database needed) for one test.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* rule) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", rule, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST(Iso8601Time, TextWithoutOffsetIsLocalTime) {
  ScopedTimeZone zone("XST-2");  // two hours ahead of UTC, no daylight saving
  EXPECT_DOUBLE_EQ(parse_iso8601_time("2024-05-01T14:00:00"), kNoonUtc);
  EXPECT_DOUBLE_EQ(parse_iso8601_time("2024-05-01T14:00:00.25"), kNoonUtc + 0.25);
  EXPECT_DOUBLE_EQ(parse_iso8601_time("2024-05-01 14:00"), kNoonUtc);
  EXPECT_DOUBLE_EQ(parse_iso8601_time("2024-05-01"), kNoonUtc - 14 * 3600);
}
#endif

}  // namespace
