/*
 * Gives each thread its own counter, starting at zero.
 */
#include "allocation_count.h"

namespace {

thread_local std::atomic<std::uint64_t> allocations{0};

}  // namespace

// The reference is valid only until the calling thread ends.
std::atomic<std::uint64_t>& thread_allocations() {
  return allocations;
}
