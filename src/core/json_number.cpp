#include "core/json_number.h"

#include <fmt/format.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace quorvant::core {

namespace {

// Decimal exponents (of the leading digit) written positionally.
constexpr int kLowestPositional = -4;
constexpr int kFirstScientific = 16;

constexpr char kZeros[] = "0000000000000000";  // as many as positional text pads

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

constexpr std::array<std::uint64_t, 20> kPowersOfTen = [] {
  std::array<std::uint64_t, 20> powers{};
  std::uint64_t power = 1;
  for (auto& p : powers) {
    p = power;
    power *= 10;
  }
  return powers;
}();

// The number of decimal digits of n > 0, from its bit length: 1233 / 4096
// is just above log10(2).
int digit_count(std::uint64_t n) {
  const int guess = (static_cast<int>(std::bit_width(n)) * 1233) >> 12;
  return guess + (n >= kPowersOfTen[static_cast<std::size_t>(guess)] ? 1 : 0);
}

void write_pair(char* at, std::uint64_t two_digits) {
  std::memcpy(at, kDigitPairs + two_digits * 2, 2);
}

// Writes the digits of n < 2^32, the last one just before `end`.
void write_small_digits(char* end, std::uint32_t n) {
  while (n >= 100) {
    end -= 2;
    write_pair(end, n % 100);
    n /= 100;
  }
  if (n >= 10) {
    write_pair(end - 2, n);
  } else {
    end[-1] = static_cast<char>('0' + n);
  }
}

// Writes the digits of `n`, the last one just before `end`; fixed-size moves
// only, so no library call per number. The low eight digits of a long
// significand go in four independent pairs in 32-bit arithmetic.
void write_digits(char* end, std::uint64_t n) {
  if (n < 100000000) {
    write_small_digits(end, static_cast<std::uint32_t>(n));
    return;
  }
  const auto low = static_cast<std::uint32_t>(n % 100000000);
  const std::uint32_t high_four = low / 10000;
  const std::uint32_t low_four = low % 10000;
  write_pair(end - 8, high_four / 100);
  write_pair(end - 6, high_four % 100);
  write_pair(end - 4, low_four / 100);
  write_pair(end - 2, low_four % 100);
  write_small_digits(end - 8, static_cast<std::uint32_t>(n / 100000000));
}

// Writes n < 10^width as `width` digits, zeros in front; width <= 16.
void write_padded_digits(char* at, std::uint64_t n, int width) {
  std::memcpy(at, kZeros, 16);
  if (n != 0) write_digits(at + width, n);
}

// The shortest round-trip digits of a finite, non-zero |value|:
// value = significand * 10^exponent, the significand without trailing zeros.
struct ShortestDecimal {
  std::uint64_t significand;
  int exponent;
};

ShortestDecimal shortest_decimal(double magnitude) {
  // {fmt}'s Dragonbox: the shortest-digit search without the text layout,
  // which here must be Python's rather than {fmt}'s.
  const auto decimal = fmt::detail::dragonbox::to_decimal(magnitude);
  ShortestDecimal result{decimal.significand, decimal.exponent};
  while (result.significand % 10 == 0) {
    result.significand /= 10;
    ++result.exponent;
  }
  return result;
}

// d.ddde+XX, `point` the leading digit's exponent.
char* write_scientific(char* p, std::uint64_t digits, int count, int point) {
  // Write all digits one place to the right, then move the first one.
  write_digits(p + 1 + count, digits);
  p[0] = p[1];
  if (count > 1) {
    p[1] = '.';
    p += count + 1;
  } else {
    p += 1;
  }
  *p++ = 'e';
  *p++ = point < 0 ? '-' : '+';
  const int magnitude = point < 0 ? -point : point;
  if (magnitude >= 100) *p++ = static_cast<char>('0' + magnitude / 100);
  write_pair(p, static_cast<std::uint64_t>(magnitude % 100));
  return p + 2;
}

// ddd00.0, ddd.ddd or 0.000ddd: `point` digits before the decimal point.
char* write_positional(char* p, std::uint64_t digits, int count, int point) {
  if (point >= count) {
    write_digits(p + count, digits);
    std::memcpy(p + count, kZeros, 16);  // then keep point - count of them
    p += point;
    std::memcpy(p, ".0", 2);
    return p + 2;
  }
  if (point > 0) {
    const int decimals = count - point;
    const std::uint64_t scale = kPowersOfTen[static_cast<std::size_t>(decimals)];
    write_digits(p + point, digits / scale);
    p[point] = '.';
    p += point + 1;
    write_padded_digits(p, digits % scale, decimals);
    return p + decimals;
  }
  std::memcpy(p, "0.0000", 6);  // then keep -point zeros after the point
  p += 2 - point;
  write_digits(p + count, digits);
  return p + count;
}

}  // namespace

char* write_json_number(char* at, double value) {
  if (!std::isfinite(value)) {
    std::memcpy(at, "0.0", 3);
    return at + 3;
  }
  char* p = at;
  if (std::signbit(value)) *p++ = '-';
  if (value == 0) {
    std::memcpy(p, "0.0", 3);
    return p + 3;
  }
  const ShortestDecimal decimal = shortest_decimal(std::fabs(value));
  const int count = digit_count(decimal.significand);
  const int point = count + decimal.exponent;  // digits before the decimal point
  if (point - 1 < kLowestPositional || point - 1 >= kFirstScientific) {
    return write_scientific(p, decimal.significand, count, point - 1);
  }
  return write_positional(p, decimal.significand, count, point);
}

void append_json_number(std::string& out, double value) {
  char text[kJsonNumberRoom];
  out.append(text, write_json_number(text, value));
}

}  // namespace quorvant::core
