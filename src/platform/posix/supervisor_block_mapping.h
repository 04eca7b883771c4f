#pragma once

#include "platform/posix/file_descriptor.h"
#include "platform/supervisor_block.h"

namespace quorvant::platform {

// A supervisor block in shared memory: a memory file descriptor (which a
// child inherits through exec) mapped into this process.
class SupervisorBlockMapping {
 public:
  // A new, zeroed block; throws std::runtime_error when the system refuses.
  static SupervisorBlockMapping create();
  // The block behind the inherited descriptor `fd`; throws when it is not one.
  static SupervisorBlockMapping open(int fd);

  ~SupervisorBlockMapping();
  SupervisorBlockMapping(SupervisorBlockMapping&& other) noexcept;
  SupervisorBlockMapping& operator=(SupervisorBlockMapping&&) = delete;

  SupervisorBlock& block() const { return *block_; }
  int fd() const { return fd_.get(); }

 private:
  SupervisorBlockMapping(FileDescriptor fd, SupervisorBlock* block)
      : fd_(std::move(fd)), block_(block) {}

  FileDescriptor fd_;
  SupervisorBlock* block_;
};

}  // namespace quorvant::platform
