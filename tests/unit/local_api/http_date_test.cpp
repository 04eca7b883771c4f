#include "local_api/wire/http_date.h"

#include <gtest/gtest.h>

using namespace quorvant;
using namespace quorvant::local_api;

namespace {

TEST(HttpDate, WritesTheImfFixdateForm) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {
      {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
      {784111777, "Sun, 06 Nov 1994 08:49:37 GMT"},
      {784111777.999, "Sun, 06 Nov 1994 08:49:37 GMT"},
      {1709164800, "Thu, 29 Feb 2024 00:00:00 GMT"},
      {1735689599.5, "Tue, 31 Dec 2024 23:59:59 GMT"},
      {253402300799, "Fri, 31 Dec 9999 23:59:59 GMT"},
      {253402300800, "Sat, 01 Jan 10000 00:00:00 GMT"},  // past four digits
  };
  for (const auto& c : cases) EXPECT_EQ(http_date(c.seconds), c.text) << c.seconds;
}

}  // namespace
