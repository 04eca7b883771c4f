#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace quorvant::recording {

// A recording that cannot be read as one: the message names the byte offset
// in the file where the reader found the fault ("at byte 4096: ...").
class RecordingError : public std::runtime_error {
 public:
  RecordingError(std::uint64_t offset, const std::string& what);

  // Where in the file the fault lies.
  std::uint64_t offset() const { return offset_; }

 private:
  std::uint64_t offset_;
};

}  // namespace quorvant::recording
