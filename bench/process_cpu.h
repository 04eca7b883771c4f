#pragma once

#include <sys/types.h>

// CPU seconds that process `pid` has used so far, its threads that ended
// included (utime and stime from /proc). Linux only.
double process_cpu_seconds(pid_t pid);
