/*
 * Opens a regular file for reads at chosen offsets, keeping the size found at opening. An opening
 * that fails throws with the reason.
 */
#include "platform/input_file.h"

#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "platform/posix/regular_file_open.h"

namespace quorvant::platform {

namespace {

class PosixInputFile final : public InputFile {
 public:
  PosixInputFile(FileDescriptor file, std::uint64_t size) : file_(std::move(file)), size_(size) {}

  std::uint64_t size() const override { return size_; }

  bool read_at(std::uint64_t offset, std::span<std::byte> to) const override {
    while (!to.empty()) {
      // pread leaves the descriptor's own position alone, so calls do not depend on each other's
      // order.
      const ssize_t got = ::pread(file_.get(), to.data(), to.size(), static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      // The file ended early: asking for 40 bytes at offset 60 of an 80-byte file reads 20, then
      // 0, and returns false with `to` partly filled.
      if (got <= 0) return false;
      to = to.subspan(static_cast<std::size_t>(got));
      offset += static_cast<std::uint64_t>(got);
    }
    return true;
  }

 private:
  FileDescriptor file_;
  std::uint64_t size_;
};

}  // namespace

std::unique_ptr<InputFile> open_input_file(const std::filesystem::path& path) {
  RegularFileOpening opening = open_regular_file(path);
  if (!opening.opened()) throw std::runtime_error(opening.problem(path));
  const auto size = static_cast<std::uint64_t>(opening.status.st_size);
  return std::make_unique<PosixInputFile>(std::move(opening.file), size);
}

}  // namespace quorvant::platform
