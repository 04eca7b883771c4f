/*
 * Serves the clock from the standard library: wall time as fractional seconds since the epoch, a
 * steady count for measuring intervals, and waits in which a zero, negative or NaN duration means
 * no wait.
 */
#include <chrono>
#include <thread>

#include "platform/clock.h"

namespace quorvant::platform {

double SystemClock::now() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::int64_t SystemClock::monotonic_ns() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

void SystemClock::sleep(double seconds) {
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

bool SystemClock::sleep_unless_stopped(double seconds, StopSignal& stop) {
  return !stop.wait_for(seconds > 0 ? seconds : 0.0);
}

}  // namespace quorvant::platform
