/*
 * Puts the fault's offset both into the message text and into a field for callers.
 */
#include "recording/recording_error.h"

#include <fmt/format.h>

namespace quorvant::recording {

RecordingError::RecordingError(std::uint64_t offset, const std::string& what)
    : std::runtime_error(fmt::format("at byte {}: {}", offset, what)), offset_(offset) {}

}  // namespace quorvant::recording
