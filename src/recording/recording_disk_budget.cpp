/*
 * Turns disk measurements into two byte limits: how much the recordings may keep, and how little
 * free space makes recording pause.
 */
#include "recording/recording_disk_budget.h"

#include <fmt/format.h>

#include <algorithm>

namespace quorvant::recording {

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kMinFloor = std::uint64_t{1} << 30;
constexpr std::uint64_t kFloorShareOfDisk = 20;  // 5%
constexpr std::uint64_t kShareOfFreeSpace = 4;

}  // namespace

KeepLimit choose_keep_limit(std::optional<std::uint64_t> given,
                            const std::optional<platform::DiskSpace>& space) {
  if (given) return {*given, ""};
  if (!space) return {kDefaultKeepBytes, "the default; the free space is unknown"};
  const std::uint64_t quarter = space->available / kShareOfFreeSpace;
  if (quarter >= kDefaultKeepBytes) return {kDefaultKeepBytes, "the default"};
  // With 3000 MiB free this gives 750 MiB; below 4 MiB free the quarter is raised to 1 MiB, so a
  // full disk does not yield a limit of zero.
  return {std::max(quarter, kMiB),
          fmt::format("a quarter of the {} MB free", space->available / kMiB)};
}

std::uint64_t low_space_floor(const platform::DiskSpace& space) {
  // 1 GiB wins on disks up to 20 GiB; a 100 GiB disk gives 5 GiB.
  return std::max(kMinFloor, space.total / kFloorShareOfDisk);
}

}  // namespace quorvant::recording
