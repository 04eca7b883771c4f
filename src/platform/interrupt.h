#pragma once

#include "platform/stop_signal.h"

// Makes the console interrupt (Ctrl+C; on POSIX also SIGTERM from a service
// manager) raise `stop` instead of ending the process. Call it once, early in
// main, before any other thread starts; `stop` must outlive the process's
// threads.
void install_interrupt_handler(StopSignal& stop);
