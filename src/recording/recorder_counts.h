#pragma once

#include <atomic>
#include <cstdint>

namespace quorvant::recording {

// What the recorder has done since the start, for monitoring. Written by the
// recorder (relaxed atomics), read from any thread.
struct RecorderCounts {
  std::atomic<std::uint64_t> bytes_written{0};    // to recording files
  std::atomic<std::uint64_t> frames_recorded{0};  // written to a file
  std::atomic<std::uint64_t> frames_dropped{0};   // the queue was full, or no file took them
  std::atomic<std::uint64_t> write_failures{0};   // a file that could not be made or written
  std::atomic<std::uint64_t> files_begun{0};
  std::atomic<std::uint64_t> files_removed{0};  // by the keep limit or to make room
  std::atomic<bool> paused{false};              // low on disk space, or after a failure
};

inline void add(std::atomic<std::uint64_t>& count, std::uint64_t n = 1) {
  count.fetch_add(n, std::memory_order_relaxed);
}

}  // namespace quorvant::recording
