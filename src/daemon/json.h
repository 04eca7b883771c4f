#pragma once

#include <nlohmann/json.hpp>

// Every record of the daemon is a JSON-like value that keeps its members in
// insertion order and keeps integers apart from floating-point numbers.
using Json = nlohmann::ordered_json;
