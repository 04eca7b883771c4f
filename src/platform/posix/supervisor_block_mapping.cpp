/*
 * Creates and opens the memory that supervisor and daemon share. The supervisor calls create(),
 * which sizes and initialises the block; the daemon calls open() on the inherited descriptor and
 * maps the same pages without initialising them again. Each side owns its descriptor and its
 * mapping, and drops both on destruction.
 */
#include "platform/posix/supervisor_block_mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace quorvant::platform {

namespace {

// Reads errno, so it must directly follow the call that failed.
[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

SupervisorBlock* map_block(int fd) {
  void* memory =
      ::mmap(nullptr, sizeof(SupervisorBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) fail("cannot map the supervisor block");
  return static_cast<SupervisorBlock*>(memory);
}

}  // namespace

SupervisorBlockMapping SupervisorBlockMapping::create() {
  FileDescriptor fd(::memfd_create("quorvant-supervisor", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!fd.valid()) fail("cannot create the supervisor block");
  // A new memory file is empty, and touching a mapping beyond its end raises SIGBUS, so it gets
  // its size before it is mapped.
  if (::ftruncate(fd.get(), sizeof(SupervisorBlock)) != 0) fail("cannot size the supervisor block");
  SupervisorBlock* block = new (map_block(fd.get())) SupervisorBlock{};
  return SupervisorBlockMapping(std::move(fd), block);
}

SupervisorBlockMapping SupervisorBlockMapping::open(int fd) {
  struct stat status {};
  // Only a memory file answers F_GET_SEALS: a stray variable naming some
  // other open file must not have the daemon write into it.
  if (::fcntl(fd, F_GET_SEALS) < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_size < static_cast<off_t>(sizeof(SupervisorBlock))) {
    throw std::runtime_error("the supervisor link is not a supervisor block");
  }
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);  // not handed on to anything the daemon starts
  // Ownership starts only after the checks: a descriptor that fails them stays open for whoever
  // uses it, while a failed mapping below closes it.
  FileDescriptor owned(fd);
  SupervisorBlock* block = map_block(owned.get());
  return SupervisorBlockMapping(std::move(owned), block);
}

// The source is left with a null block, so its destructor does not unmap what this object now
// holds.
SupervisorBlockMapping::SupervisorBlockMapping(SupervisorBlockMapping&& other) noexcept
    : fd_(std::move(other.fd_)), block_(std::exchange(other.block_, nullptr)) {}

SupervisorBlockMapping::~SupervisorBlockMapping() {
  if (block_ != nullptr) ::munmap(block_, sizeof(SupervisorBlock));
}

}  // namespace quorvant::platform
