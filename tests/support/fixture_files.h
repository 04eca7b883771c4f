#pragma once

#include <string>

#include "base/json.h"

namespace quorvant::testing {

// A file of tests/data (QUORVANT_FIXTURES_DIR), as text or as JSON. Throws
// std::runtime_error when it is missing.
std::string fixture_text(const std::string& relative);
Json fixture_json(const std::string& relative);

}  // namespace quorvant::testing
