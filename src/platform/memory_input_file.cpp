/*
 * Serves bounds-checked reads from a span of bytes that it refers to without copying.
 */
#include <cstring>

#include "platform/input_file.h"

namespace quorvant::platform {

namespace {

class MemoryInputFile final : public InputFile {
 public:
  explicit MemoryInputFile(std::span<const std::byte> bytes) : bytes_(bytes) {}

  std::uint64_t size() const override { return bytes_.size(); }

  bool read_at(std::uint64_t offset, std::span<std::byte> to) const override {
    // Testing offset first keeps the subtraction from wrapping: of 10 bytes, offset 8 leaves 2, so
    // a read of 4 fails.
    if (offset > bytes_.size() || to.size() > bytes_.size() - offset) return false;
    if (!to.empty()) std::memcpy(to.data(), bytes_.data() + offset, to.size());
    return true;
  }

 private:
  std::span<const std::byte> bytes_;
};

}  // namespace

std::unique_ptr<InputFile> memory_input_file(std::span<const std::byte> bytes) {
  return std::make_unique<MemoryInputFile>(bytes);
}

}  // namespace quorvant::platform
