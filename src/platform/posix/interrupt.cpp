#include "platform/interrupt.h"

#include <pthread.h>
#include <signal.h>

#include <thread>

namespace quorvant::platform {

void install_interrupt_handler(StopSignal& stop) {
  // Block the signals here, so every thread started later inherits the mask,
  // and take them synchronously on one watcher thread: a condition variable
  // may not be touched from an asynchronous signal handler.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread([signals, &stop] {
    int received = 0;
    while (sigwait(&signals, &received) == 0) stop.raise();
  }).detach();
}

}  // namespace quorvant::platform
