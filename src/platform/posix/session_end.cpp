#include "platform/session_end.h"

namespace quorvant::platform {

// The session manager ends a user's programs with SIGTERM, which the
// interrupt handler takes already.
void watch_for_session_end(StopSignal& stop) {
  (void)stop;
}

}  // namespace quorvant::platform
