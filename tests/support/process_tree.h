#pragma once

#include <cstdint>
#include <vector>

namespace quorvant::testing {

// The ids of the processes `parent` started that still run.
std::vector<std::int64_t> children_of(std::int64_t parent);

// Ends the process `pid` at once, as Task Manager or SIGKILL does.
void kill_process(std::int64_t pid);

// Whether the process `pid` still runs.
bool process_runs(std::int64_t pid);

}  // namespace quorvant::testing
