#include "local_api/stream/close_code_mender.h"

#include <algorithm>

namespace quorvant::local_api {

namespace {

constexpr std::uint8_t kCloseOpcode = 0x8;
constexpr std::uint8_t kMaskBit = 0x80;

// The whole header's size, once its first two bytes are known.
std::size_t header_size(const std::uint8_t* header) {
  const std::uint8_t length = header[1] & 0x7f;
  const std::size_t extended = length == 126 ? 2 : length == 127 ? 8 : 0;
  return 2 + extended + ((header[1] & kMaskBit) ? 4 : 0);
}

std::uint64_t payload_length(const std::uint8_t* header) {
  const std::uint8_t length = header[1] & 0x7f;
  if (length < 126) return length;
  const std::size_t bytes = length == 126 ? 2 : 8;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < bytes; ++i) value = (value << 8) | header[2 + i];
  return value;
}

std::uint16_t mended(std::uint16_t code) {
  if (code >= 5000) return 1004;
  if (code == 1014) return 1000;
  return code;
}

}  // namespace

void CloseCodeMender::start_payload() {
  const std::size_t size = header_size_;
  part_ = Part::payload;
  header_size_ = 0;
  left_ = payload_length(header_);
  offset_ = 0;
  close_ = (header_[0] & 0x0f) == kCloseOpcode;
  const bool masked = (header_[1] & kMaskBit) != 0;
  for (std::size_t i = 0; i < 4; ++i) mask_[i] = masked ? header_[size - 4 + i] : 0;
  if (left_ == 0) part_ = Part::header;
}

std::size_t CloseCodeMender::mend(std::span<std::uint8_t> bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (part_ == Part::header) {
      header_[header_size_++] = bytes[i++];
      if (header_size_ >= 2 && header_size_ == header_size(header_)) start_payload();
      continue;
    }
    if (close_ && offset_ == 0 && left_ >= 2) {
      if (i + 1 == bytes.size()) return i;  // the code's first byte waits for its second
      const auto code =
          static_cast<std::uint16_t>(((bytes[i] ^ mask_[0]) << 8) | (bytes[i + 1] ^ mask_[1]));
      const std::uint16_t better = mended(code);
      bytes[i] = static_cast<std::uint8_t>((better >> 8) ^ mask_[0]);
      bytes[i + 1] = static_cast<std::uint8_t>((better & 0xff) ^ mask_[1]);
    }
    const std::uint64_t here = std::min<std::uint64_t>(left_, bytes.size() - i);
    i += static_cast<std::size_t>(here);
    offset_ += here;
    left_ -= here;
    if (left_ == 0) part_ = Part::header;
  }
  return i;
}

}  // namespace quorvant::local_api
