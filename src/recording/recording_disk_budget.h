#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/disk_space.h"

namespace quorvant::recording {

// The most the recordings may keep when the operator names no limit.
inline constexpr std::uint64_t kDefaultKeepBytes = std::uint64_t{2048} << 20;

// How much the recordings may keep, and why, for the start-up line.
struct KeepLimit {
  std::uint64_t bytes = kDefaultKeepBytes;
  std::string reason;  // e.g. "a quarter of the 3000 MB free"; empty when given
};

// The operator's limit when one is `given`; else the smaller of the default
// and a quarter of the space free at the start, so recordings never take
// the disk the simulator and the system need (at least 1 MiB).
KeepLimit choose_keep_limit(std::optional<std::uint64_t> given,
                            const std::optional<platform::DiskSpace>& space);

// Recording pauses while the disk has less than this free: the larger of
// 1 GiB and 5% of the disk, room the rest of the rig keeps.
std::uint64_t low_space_floor(const platform::DiskSpace& space);

}  // namespace quorvant::recording
