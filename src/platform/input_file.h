#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

namespace quorvant::platform {

// A regular file opened for reading at any offset (a recording someone sent
// us). It may shrink or change while open: every read says what it got.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // The size when it was opened.
  virtual std::uint64_t size() const = 0;
  // Reads into all of `to` from `offset`; false when the file no longer holds
  // those bytes or cannot be read.
  virtual bool read_at(std::uint64_t offset, std::span<std::byte> to) const = 0;
};

// Opens the regular file at `path`, and only a regular file: it is opened
// without blocking and checked before a byte is read (a FIFO, device or
// folder is refused). Throws std::runtime_error naming the path when it is
// missing, is not a regular file or cannot be opened.
std::unique_ptr<InputFile> open_input_file(const std::filesystem::path& path);

// An input file over bytes in memory (tests, fuzzing); `bytes` must outlive it.
std::unique_ptr<InputFile> memory_input_file(std::span<const std::byte> bytes);

}  // namespace quorvant::platform
