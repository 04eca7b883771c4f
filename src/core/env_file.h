#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant::core {

// One KEY=VALUE assignment of an env file.
using EnvAssignment = std::pair<std::string, std::string>;

// Parses the text of an env file. Accepted lines: KEY=VALUE, KEY="VALUE"
// (with \" \\ \n \r \t escapes), KEY='VALUE' (taken literally), an optional
// leading "export ", blank lines and # comments, also after an unquoted or
// closed quoted value. A line it cannot make sense of is skipped.
std::vector<EnvAssignment> parse_env_text(std::string_view text);

}  // namespace quorvant::core
