#pragma once

#include <sys/types.h>

// CPU seconds that process `pid` has used so far, its threads that ended
// included (utime and stime from /proc). Linux only.
double process_cpu_seconds(pid_t pid);

// The CPU seconds `pid` (all its threads, those it starts meanwhile too)
// takes over the next `seconds`, counted by perf (Debian's linux-perf) to the
// nanosecond: /proc counts in ticks of 10 ms, too coarse for a process that
// takes a thousandth of a core. -1 when perf cannot count it.
double process_cpu_seconds_over(pid_t pid, double seconds);
