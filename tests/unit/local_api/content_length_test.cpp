#include "local_api/wire/content_length.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace quorvant;
using namespace quorvant::local_api;

namespace {

constexpr std::uint64_t kMost = 18446744073709551615u;

TEST(ContentLength, IsOneDecimalIntegerWithWhiteSpaceAroundIt) {
  const struct {
    std::string value;
    std::optional<std::uint64_t> length;
  } cases[] = {
      {"15", 15},
      {" \t15\t ", 15},
      {"+15", 15},
      {"0015", 15},
      {"0", 0},
      {"-0", 0},
      {"18446744073709551615", kMost},
      {"18446744073709551616", kMost},  // past 64 bits: over every cap
      {"+999999999999999999999999999999", kMost},
      {"-5", std::nullopt},
      {"-99999999999999999999999", std::nullopt},
      {"15, 15", std::nullopt},
      {"15,", std::nullopt},
      {"1 5", std::nullopt},
      {"+ 15", std::nullopt},
      {"++15", std::nullopt},
      {"1.5", std::nullopt},
      {"0x10", std::nullopt},
      {"1_5", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {" ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_content_length(c.value), c.length) << c.value;
}

TEST(ContentLength, WritesPlainlyAtTheSameLengthWhatTheHttpParserWouldRefuse) {
  const struct {
    std::string head;
    std::string plain;  // "" when nothing is rewritten
  } cases[] = {
      {"POST / HTTP/1.1\r\nContent-Length: +15\r\n\r\n",
       "POST / HTTP/1.1\r\nContent-Length: 015\r\n\r\n"},
      {"POST / HTTP/1.1\r\ncontent-length:\t+2 \r\nCONTENT-LENGTH: -0\r\nHost: x\r\n",
       "POST / HTTP/1.1\r\ncontent-length:\t02 \r\nCONTENT-LENGTH: 00\r\nHost: x\r\n"},
      {"POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n",
       "POST / HTTP/1.1\r\nContent-Length: 00018446744073709551615\r\n"},
      // Only whole lines of the head count.
      {"POST / HTTP/1.1\r\nContent-Length: +15", ""},
      {"POST / HTTP/1.1\r\nContent-Length: 2\r\n\r\nContent-Length: +15\r\n", ""},
      {"POST /Content-Length: +1 HTTP/1.1\r\n\r\n", ""},
      // Nothing to rewrite, or a value that is no integer: left to the parser.
      {"POST / HTTP/1.1\r\nContent-Length: 15\r\n\r\n", ""},
      {"POST / HTTP/1.1\r\nContent-Length: +15\r\nContent-Length: x\r\n\r\n", ""},
      {"POST / HTTP/1.1\r\nX-Content-Length: +15\r\n\r\n", ""},
  };
  for (const auto& c : cases) {
    std::string head = c.head;
    EXPECT_EQ(write_content_lengths_plainly(head), !c.plain.empty()) << c.head;
    EXPECT_EQ(head, c.plain.empty() ? c.head : c.plain);
  }
}

}  // namespace
