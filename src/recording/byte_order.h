#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>

namespace quorvant::recording {

// Appends little-endian integers to a byte string (the machines we build
// for are little-endian; the static_assert in telemetry_frame.h holds it).
template <class T>
void put_le(std::string& out, T value) {
  static_assert(std::is_integral_v<T>);
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.append(bytes, sizeof(T));
}

// Writes a little-endian integer at `at` of `out`, which must hold it.
template <class T>
void set_le(std::string& out, std::size_t at, T value) {
  static_assert(std::is_integral_v<T>);
  std::memcpy(out.data() + at, &value, sizeof(T));
}

// Reads a little-endian integer at `at` of `bytes`; the caller has checked
// that it lies inside.
template <class T>
T get_le(std::span<const std::byte> bytes, std::size_t at) {
  static_assert(std::is_integral_v<T>);
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof(T));
  return value;
}

inline std::span<const std::byte> as_bytes(const std::string& text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

}  // namespace quorvant::recording
