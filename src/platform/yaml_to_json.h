#pragma once

#include <cstddef>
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
// kMaxJsonDepth levels, for more than 100,000 values or more than
// `max_bytes` of keys and scalar texts (aliases expand: both counts are of
// what the tree would hold, and are taken before anything is copied) and for
// a key that is a map or a list.
Json yaml_to_json(const YAML::Node& node, std::size_t max_bytes);

// How many times its own size a YAML text may expand to through aliases.
inline constexpr std::size_t kMaxYamlExpansion = 16;

// The bytes a YAML text of `text_size` bytes may expand to: kMaxYamlExpansion
// times its size, and never more than 16 MiB (the most session info the
// daemon reads).
std::size_t yaml_expansion_bound(std::size_t text_size);

// The value of one plain (unquoted) scalar.
Json resolve_plain_scalar(std::string_view text);

}  // namespace quorvant::platform
