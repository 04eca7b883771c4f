#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace quorvant::testing {

// The values of the integer variable `name` in every frame of the recording
// at `path`, in order; none when its table has no such variable.
std::vector<std::int32_t> recorded_values(const std::filesystem::path& path, std::string_view name);

}  // namespace quorvant::testing
