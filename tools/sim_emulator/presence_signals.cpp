#include "sim_emulator/presence_signals.h"

#include <pthread.h>
#include <signal.h>

#include <thread>

namespace quorvant::sim_emulator {

void watch_presence_signals(std::atomic<PresenceRequest>& request) {
  // Blocked in every thread and taken synchronously on one watcher thread.
  // The interrupt signals are blocked here too, before the watcher starts: a
  // thread that left them open would let them end the process unhandled.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGUSR1);
  sigaddset(&signals, SIGUSR2);
  sigset_t blocked = signals;
  sigaddset(&blocked, SIGINT);
  sigaddset(&blocked, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
  std::thread([signals, &request] {
    int received = 0;
    while (sigwait(&signals, &received) == 0) {
      request = received == SIGUSR1 ? PresenceRequest::quit : PresenceRequest::come_back;
    }
  }).detach();
}

}  // namespace quorvant::sim_emulator
