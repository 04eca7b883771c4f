#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quorvant::platform {

// Access to memory that another process writes while we read it (the
// simulator's telemetry block). Counters are 32-bit atomics; bulk bytes are
// copied plainly and validated afterwards by re-reading their counter (a
// sequence lock), with fences ordering the copy against the counters. The
// thread sanitizer cannot see through that protocol, so under it the bulk
// copies are made of acquire/release byte accesses, which order themselves.

#if defined(__SANITIZE_THREAD__)
#define QUORVANT_SHARED_MEMORY_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUORVANT_SHARED_MEMORY_TSAN 1
#endif
#endif

namespace shared_memory {

// Reads the 32-bit counter at `at` (4-byte aligned).
inline std::int32_t load_i32(const std::byte* at,
                             std::memory_order order = std::memory_order_acquire) {
  auto& word = *reinterpret_cast<std::int32_t*>(const_cast<std::byte*>(at));
  return std::atomic_ref<std::int32_t>(word).load(order);
}

// Writes the 32-bit counter at `at` (4-byte aligned).
inline void store_i32(std::byte* at, std::int32_t value,
                      std::memory_order order = std::memory_order_release) {
  auto& word = *reinterpret_cast<std::int32_t*>(at);
  std::atomic_ref<std::int32_t>(word).store(value, order);
}

#ifdef QUORVANT_SHARED_MEMORY_TSAN
// Copies with atomic accesses to the shared side: bytes up to its next
// 8-byte boundary, then words, then the bytes left.
template <class Access>
void copy_atomically(std::byte* to, const std::byte* from, std::size_t size,
                     const std::byte* shared, Access access) {
  std::size_t i = 0;
  const auto aligned = [&] { return reinterpret_cast<std::uintptr_t>(shared + i) % 8 == 0; };
  for (; i < size && !aligned(); ++i) access.template copy<std::uint8_t>(to + i, from + i);
  for (; i + 8 <= size; i += 8) access.template copy<std::uint64_t>(to + i, from + i);
  for (; i < size; ++i) access.template copy<std::uint8_t>(to + i, from + i);
}

struct AcquireLoads {
  template <class Word>
  void copy(std::byte* to, const std::byte* from) const {
    auto& word = *reinterpret_cast<Word*>(const_cast<std::byte*>(from));
    const Word value = std::atomic_ref<Word>(word).load(std::memory_order_acquire);
    std::memcpy(to, &value, sizeof value);
  }
};

struct ReleaseStores {
  template <class Word>
  void copy(std::byte* to, const std::byte* from) const {
    Word value;
    std::memcpy(&value, from, sizeof value);
    std::atomic_ref<Word>(*reinterpret_cast<Word*>(to)).store(value, std::memory_order_release);
  }
};
#endif

// Copies `size` bytes out of shared memory; the caller re-reads the guarding
// counter after read_fence() to know whether the copy is whole.
inline void copy_out(std::byte* to, const std::byte* from, std::size_t size) {
  if (size == 0) return;  // an empty buffer's pointer may be null, which memcpy must not see
#ifdef QUORVANT_SHARED_MEMORY_TSAN
  copy_atomically(to, from, size, from, AcquireLoads{});
#else
  std::memcpy(to, from, size);
#endif
}

// Copies `size` bytes into shared memory that readers may be copying; the
// caller has marked the region as changing before (write_fence() between).
inline void copy_in(std::byte* to, const std::byte* from, std::size_t size) {
  if (size == 0) return;  // an empty buffer's pointer may be null, which memcpy must not see
#ifdef QUORVANT_SHARED_MEMORY_TSAN
  copy_atomically(to, from, size, to, ReleaseStores{});
#else
  std::memcpy(to, from, size);
#endif
}

// Keeps the counter read that follows after the bulk copy before it.
inline void read_fence() {
#ifndef QUORVANT_SHARED_MEMORY_TSAN
  std::atomic_thread_fence(std::memory_order_acquire);
#endif
}

// Keeps the counter write before it ahead of the bulk copy that follows.
inline void write_fence() {
#ifndef QUORVANT_SHARED_MEMORY_TSAN
  std::atomic_thread_fence(std::memory_order_release);
#endif
}

}  // namespace shared_memory

}  // namespace quorvant::platform
