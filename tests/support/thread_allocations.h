#pragma once

#include <atomic>
#include <cstdint>

namespace quorvant::testing {

// The allocations made so far on the calling thread, as counted by a
// program that includes counting_operator_new.h; otherwise none.
inline std::atomic<std::uint64_t>& thread_allocations() {
  thread_local std::atomic<std::uint64_t> counted{0};
  return counted;
}

}  // namespace quorvant::testing
