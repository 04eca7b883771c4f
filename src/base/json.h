#pragma once

#include <nlohmann/json.hpp>

namespace quorvant {

// Every record of the daemon is a JSON-like value that keeps its members in
// insertion order and keeps integers apart from floating-point numbers.
using Json = nlohmann::ordered_json;

// The deepest nesting taken from outside data (request bodies, backend
// answers, the simulator's session info): a document nested deeper is refused
// before any tree is built, so nothing recursive ever walks deeper trees.
inline constexpr int kMaxJsonDepth = 64;

}  // namespace quorvant
