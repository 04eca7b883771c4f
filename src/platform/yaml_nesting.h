#pragma once

#include <string_view>

namespace quorvant::platform {

// A bound on how deeply the YAML text `yaml` nests, measured on the text
// before any parser sees it, without recursion: twice the block columns that
// are open (a sequence may sit at its key's column) plus twice the open flow
// brackets (a flow pair is a map of its own). It never falls below the depth
// of the tree a YAML parser builds; for the simulator's session info it is
// about ten. Stops measuring once past `limit` and returns limit + 1.
// Throws std::runtime_error for what it cannot measure: a quoted value that
// runs over several lines, a quote inside a plain value of a flow collection,
// or a NUL byte.
int yaml_nesting_bound(std::string_view yaml, int limit);

// Throws std::runtime_error unless yaml_nesting_bound(yaml, limit) <= limit.
void check_yaml_nesting(std::string_view yaml, int limit);

}  // namespace quorvant::platform
