/*
 * Checks how a bearer token is taken from authorization lines, and how failed keys get an address
 * refused for a time. The token cases are a table of input lines and expected results. The attempt
 * tests pass every time in by hand, so the order of record_failure() and refuses() calls, with
 * their times, makes up the whole scenario.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "local_api/bearer_credentials.h"
#include "local_api/failed_key_attempts.h"

using namespace quorvant::local_api;

namespace {

TEST(BearerToken, OneLineOfTheBearerSchemeAndItsTokenAsSent) {
  using Lines = std::vector<std::string>;
  // The scheme matches in any case and needs a space after it, not a tab. Further leading spaces
  // are dropped, but trailing and inner ones stay part of the token. No line, two lines or an
  // empty token give nullopt.
  const struct {
    Lines lines;
    std::optional<std::string> token;
  } cases[] = {
      {{"Bearer abc"}, "abc"},
      {{"bearer abc"}, "abc"},
      {{"BEARER  abc "}, "abc "},
      {{"Bearer abc def"}, "abc def"},
      {{}, std::nullopt},
      {{"Bearer abc", "Bearer abc"}, std::nullopt},
      {{"Bearer"}, std::nullopt},
      {{"Bearer "}, std::nullopt},
      {{"Bearer\tabc"}, std::nullopt},
      {{"Bearerabc"}, std::nullopt},
      {{"Basic abc"}, std::nullopt},
      {{""}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto token = bearer_token(c.lines);
    ASSERT_EQ(token.has_value(), c.token.has_value()) << ::testing::PrintToString(c.lines);
    if (token) {
      EXPECT_EQ(*token, *c.token);
    }
  }
}

using Time = FailedKeyAttempts::Time;

TEST(FailedKeyAttempts, TheTenthFailureInAMinuteRefusesTheAddressForAMinute) {
  FailedKeyAttempts attempts;
  for (int i = 0; i < 9; ++i) {
    // Nine failures from 100 to 148 s stay below the limit, so each returns nullopt.
    EXPECT_FALSE(attempts.record_failure("10.0.0.7", Time{100.0 + 6 * i}));
  }
  EXPECT_FALSE(attempts.refuses("10.0.0.7", Time{150}));
  // The tenth falls 55 s after the first and starts a refusal. Zero is a value here, unlike
  // nullopt: a refusal began, and none was turned away before it.
  EXPECT_EQ(attempts.record_failure("10.0.0.7", Time{155}), std::size_t{0});
  EXPECT_TRUE(attempts.refuses("10.0.0.7", Time{155}));
  EXPECT_TRUE(attempts.refuses("10.0.0.7", Time{214.9}));
  EXPECT_FALSE(attempts.refuses("10.0.0.8", Time{160}));  // another address is not held
  // The refusal runs from the tenth failure, so it ends at 155 + 60 = 215 s exactly.
  EXPECT_FALSE(attempts.refuses("10.0.0.7", Time{215}));
  // The next refusal reports how many were refused during the last one.
  for (int i = 0; i < 9; ++i) EXPECT_FALSE(attempts.record_failure("10.0.0.7", Time{216.0 + i}));
  // The two are the refused asks at 155 and 214.9 s; the other address and the ask at 215 s do not
  // count.
  EXPECT_EQ(attempts.record_failure("10.0.0.7", Time{226}), std::size_t{2});
}

TEST(FailedKeyAttempts, FailuresOlderThanAMinuteNoLongerCount) {
  FailedKeyAttempts attempts;
  for (int i = 0; i < 100; ++i) {
    // Ten failures in a row span 9 * 6.7 = 60.3 s, just over the minute, so there are never ten
    // within it.
    EXPECT_FALSE(attempts.record_failure("10.0.0.7", Time{6.7 * i})) << i;
  }
}

TEST(FailedKeyAttempts, AFloodOfAddressesForgetsTheStalestNotTheRefused) {
  FailedKeyAttempts attempts;
  for (int i = 0; i < 10; ++i) attempts.record_failure("10.0.0.7", Time{1.0});
  // Three times the most addresses kept, so entries must be dropped many times over.
  for (std::size_t i = 0; i < 3 * FailedKeyAttempts::kMostAddresses; ++i) {
    attempts.record_failure("10.1." + std::to_string(i), Time{2.0});
    attempts.refuses("10.0.0.7", Time{2.0});  // seen: not the stalest
  }
  EXPECT_TRUE(attempts.refuses("10.0.0.7", Time{3.0}));
}

}  // namespace
