#pragma once

// Included by exactly one source file of a program, it replaces operator new
// so that each thread counts its allocations (see thread_allocations.h).
#include <cstdlib>
#include <new>

#include "thread_allocations.h"

// GCC takes the free in the replaced delete for a mismatch with a caller's
// new.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  quorvant::testing::thread_allocations().fetch_add(1, std::memory_order_relaxed);
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}
#pragma GCC diagnostic pop
