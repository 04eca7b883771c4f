#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quorvant::recording {

// CRC-32C (Castagnoli, reflected, as iSCSI and ext4 use it) of `bytes`,
// continuing from `crc` (0 to start). crc32c("123456789") is 0xE3069283.
std::uint32_t crc32c(std::span<const std::byte> bytes, std::uint32_t crc = 0);

}  // namespace quorvant::recording
