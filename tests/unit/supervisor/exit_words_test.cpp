#include "supervisor/exit_words.h"

#include <gtest/gtest.h>

using namespace quorvant::supervisor;
using quorvant::platform::ChildEnd;

namespace {

TEST(ExitWords, NameTheEndAsAnOperatorReadsIt) {
  const struct {
    ChildEnd end;
    const char* words;
  } cases[] = {
      {{ChildEnd::Kind::exit_status, 0}, "exit status 0"},
      {{ChildEnd::Kind::exit_status, 3}, "exit status 3"},
      {{ChildEnd::Kind::signal, 9}, "killed"},
      {{ChildEnd::Kind::signal, 11}, "segmentation fault (SIGSEGV)"},
      {{ChildEnd::Kind::signal, 6}, "abort (SIGABRT)"},
      {{ChildEnd::Kind::signal, 15}, "terminated (SIGTERM)"},
      {{ChildEnd::Kind::signal, 64}, "signal 64"},
      {{ChildEnd::Kind::exit_status, 0xC0000005}, "access violation (0xC0000005)"},
      {{ChildEnd::Kind::exit_status, 0xC00000FD}, "stack overflow (0xC00000FD)"},
      {{ChildEnd::Kind::exit_status, 0xC0000409},
       "fail fast (stack buffer overrun or abort) (0xC0000409)"},
      {{ChildEnd::Kind::exit_status, 0xC0001234}, "exception 0xC0001234"},
  };
  for (const auto& c : cases) EXPECT_EQ(exit_in_words(c.end), c.words);
}

TEST(ExitWords, RunTimesGrowCoarserAsTheyGrow) {
  EXPECT_EQ(seconds_in_words(0.42), "0.4 s");
  EXPECT_EQ(seconds_in_words(1), "1.0 s");
  EXPECT_EQ(seconds_in_words(42.9), "42 s");
  EXPECT_EQ(seconds_in_words(60), "60 s");
  EXPECT_EQ(seconds_in_words(200), "3 min 20 s");
  EXPECT_EQ(seconds_in_words(5 * 3600 + 150), "5 h 2 min");
}

}  // namespace
