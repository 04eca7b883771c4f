#pragma once

namespace quorvant::testing {

// Console control events (Ctrl+C, Ctrl+Break) travel through a console. A
// test program that CTest starts under Wine has only Wine's stand-in for one,
// which cannot carry them: this gives the program a console of its own, which
// the processes it starts share. Its standard handles stay where they were.
// Returns false when no console can be had. Windows only.
bool use_own_console();

}  // namespace quorvant::testing
