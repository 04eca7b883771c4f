#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace quorvant::platform {

// Reads the whole regular file at `path`, and only a regular file: it is
// opened without blocking (a FIFO there would wait for a writer) and checked
// before a byte is read, so a FIFO, socket, device or directory put at the
// path is refused at once. nullopt when nothing is at `path`. Throws
// std::runtime_error naming the path when something else is there, when the
// file cannot be opened or read, or when it holds more than `max_size` bytes.
std::optional<std::string> read_regular_file(const std::filesystem::path& path,
                                             std::size_t max_size);

}  // namespace quorvant::platform
