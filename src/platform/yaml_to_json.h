#pragma once

#include <string_view>

#include "base/json.h"

namespace YAML {
class Node;
}

namespace quorvant::platform {

// A parsed YAML node as a JSON tree: maps with string keys, lists and
// scalars. Plain scalars are resolved as YAML 1.2's core schema does
// (integers, also 0x and 0o; floats, also .inf and .nan; true/false in three
// spellings; null, ~ and the empty value as null); quoted, block and tagged
// scalars stay strings. Throws std::runtime_error for a tree deeper than
// kMaxJsonDepth levels, for more than 100,000 values (aliases expand: the
// count is of the values produced) and for a key that is a map or a list.
Json yaml_to_json(const YAML::Node& node);

// The value of one plain (unquoted) scalar.
Json resolve_plain_scalar(std::string_view text);

}  // namespace quorvant::platform
