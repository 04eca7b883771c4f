#pragma once

#include "platform/stop_signal.h"

namespace quorvant::platform {

// Makes the console interrupt (Ctrl+C; on POSIX also SIGTERM from a service
// manager; on Windows also the console's close, log-off and shutdown events,
// held back a few seconds so the daemon leaves cleanly) raise `stop` instead
// of ending the process. Call it once, early in
// main, before any other thread starts; `stop` must outlive the process's
// threads.
void install_interrupt_handler(StopSignal& stop);

}  // namespace quorvant::platform
