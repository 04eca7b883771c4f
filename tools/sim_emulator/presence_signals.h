#pragma once

#include <atomic>

namespace quorvant::sim_emulator {

// What the operator asked of the simulator with a signal.
enum class PresenceRequest : int { none = 0, quit = 1, come_back = 2 };

// Makes SIGUSR1 ask the simulator to quit (memory and window go, the process
// stays) and SIGUSR2 ask it to come back. The latest request is left in
// `request` for the emulator's loop to take. Call before any other thread
// starts, and before install_interrupt_handler (it blocks SIGINT and SIGTERM
// for the threads to come); `request` must outlive the process's threads.
void watch_presence_signals(std::atomic<PresenceRequest>& request);

}  // namespace quorvant::sim_emulator
