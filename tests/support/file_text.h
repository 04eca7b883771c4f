#pragma once

#include <filesystem>
#include <string>

namespace quorvant::testing {

// The whole content of `file`, byte for byte; "" when it cannot be read.
std::string read_file(const std::filesystem::path& file);

}  // namespace quorvant::testing
