#pragma once

#include <cstdint>
#include <string>

// Bytes of a controls file as the simulator lays a binding out: the name,
// its NUL byte, then four little-endian 32-bit words.
inline std::string le_word(std::uint32_t word) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((word >> (8 * i)) & 0xFF));
  return bytes;
}

inline std::string binding_record(const std::string& name, std::uint32_t word2,
                                  std::uint32_t key_code_word, std::uint32_t word0 = 0,
                                  std::uint32_t word1 = 0) {
  return name + std::string(1, '\0') + le_word(word0) + le_word(word1) + le_word(word2) +
         le_word(key_code_word);
}

// A binding that counts: word 2 is 4.
inline std::string binding(const std::string& name, std::uint32_t key_code_word) {
  return binding_record(name, 4, key_code_word);
}

inline constexpr std::uint32_t kShift = 0x10000;
inline constexpr std::uint32_t kCtrl = 0x20000;
inline constexpr std::uint32_t kAlt = 0x40000;
