#pragma once

#include <filesystem>

#include "platform/supervisor_block.h"

namespace quorvant::platform {

// Makes SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT write a backtrace file
// into `folder` ("backtrace-YYYYMMDD-HHMMSS-<pid>.txt", UTC) and put its name
// in `block`, then end the process by the same signal. The file holds the
// signal by name, the faulting address, the program's path, build id and load
// address, the instruction address and the raw return addresses, for
// scripts/read-backtrace.sh. Everything the handler needs is prepared here;
// the handler itself makes async-signal-safe calls only.
void install_fault_backtrace(const std::filesystem::path& folder, SupervisorBlock& block);

}  // namespace quorvant::platform
