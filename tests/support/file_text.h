#pragma once

#include <filesystem>
#include <string>

// The whole content of `file`, byte for byte; "" when it cannot be read.
std::string read_file(const std::filesystem::path& file);
