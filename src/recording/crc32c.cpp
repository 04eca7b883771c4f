/*
 * Computes CRC-32C from tables built at compile time, eight bytes a step and then singly for the
 * up to seven left over.
 */
#include "recording/crc32c.h"

#include <array>

namespace quorvant::recording {

namespace {

constexpr std::uint32_t kPolynomial = 0x82f63b78;  // reflected 0x1EDC6F41

// Eight tables, so the loop takes eight bytes a step (slicing by 8).
using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr Tables make_tables() {
  Tables t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? kPolynomial : 0);
    t[0][i] = crc;
  }
  for (std::size_t k = 1; k < 8; ++k) {
    // t[k][i] is the effect of byte i followed by k zero bytes; each round pushes one more zero
    // byte through table 0.
    for (std::uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xff];
  }
  return t;
}

constexpr Tables kTables = make_tables();

std::uint8_t byte_at(std::span<const std::byte> bytes, std::size_t i) {
  return static_cast<std::uint8_t>(bytes[i]);
}

}  // namespace

std::uint32_t crc32c(std::span<const std::byte> bytes, std::uint32_t crc) {
  // Inverting here and on return lets calls chain: passing the CRC of one part continues it over
  // the next, and empty input returns `crc` unchanged.
  crc = ~crc;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    const std::uint32_t low =
        crc ^
        (std::uint32_t{byte_at(bytes, i)} | std::uint32_t{byte_at(bytes, i + 1)} << 8 |
         std::uint32_t{byte_at(bytes, i + 2)} << 16 | std::uint32_t{byte_at(bytes, i + 3)} << 24);
    // The earliest byte has seven more after it in this step, so it takes table 7, and the last
    // takes table 0.
    crc = kTables[7][low & 0xff] ^ kTables[6][(low >> 8) & 0xff] ^ kTables[5][(low >> 16) & 0xff] ^
          kTables[4][low >> 24] ^ kTables[3][byte_at(bytes, i + 4)] ^
          kTables[2][byte_at(bytes, i + 5)] ^ kTables[1][byte_at(bytes, i + 6)] ^
          kTables[0][byte_at(bytes, i + 7)];
  }
  for (; i < bytes.size(); ++i) crc = (crc >> 8) ^ kTables[0][(crc ^ byte_at(bytes, i)) & 0xff];
  return ~crc;
}

}  // namespace quorvant::recording
