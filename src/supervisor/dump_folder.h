#pragma once

#include <cstddef>
#include <filesystem>

namespace quorvant::supervisor {

// How many dumps stay on the rig: they hold memory, and so drivers' names,
// and they never leave the rig's user folder.
inline constexpr std::size_t kKeptDumps = 5;

// Removes all but the newest `keep` dumps in `folder` (files named
// "minidump-*.dmp" or "backtrace-*.txt", whose names sort by their time).
// Failures are left alone: the next pass tries again.
void keep_newest_dumps(const std::filesystem::path& folder, std::size_t keep = kKeptDumps);

}  // namespace quorvant::supervisor
