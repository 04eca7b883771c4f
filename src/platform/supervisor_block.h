#pragma once

#include <atomic>
#include <cstdint>

namespace quorvant::platform {

// The small shared memory a supervisor and its daemon child both map: the
// child's heartbeat, its refusal as a second daemon and its fault report. The
// supervisor makes a fresh one for every child it starts. Plain atomics only:
// the child writes some members from a fault handler, where nothing may lock.
struct SupervisorBlock {
  std::atomic<std::uint64_t> beats{0};    // bumped by the main loop every tick
  std::atomic<std::uint32_t> refused{0};  // 1: the child found another daemon and left
  std::atomic<std::uint32_t> fault{0};    // 1 once the child reported a fault (below)
  std::uint32_t fault_thread = 0;         // Windows: the faulting thread's id
  std::uint32_t fault_code = 0;           // Windows: the exception code
  std::uint64_t fault_pointers = 0;       // Windows: EXCEPTION_POINTERS* in the child
  char dump_name[96] = {};                // the dump's file name, once one is written
};

static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

// The environment variable that hands a child its block (a descriptor or a
// handle number of the supervisor's making).
inline constexpr char kSupervisorLinkVariable[] = "QUORVANT_SUPERVISOR_LINK";

}  // namespace quorvant::platform
