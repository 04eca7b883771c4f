#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>

namespace quorvant::recording {

// Compresses chunks into single zstd frames that carry their content size
// and zstd's own content checksum. One per writer; not shared by threads.
class ZstdCompressor {
 public:
  ZstdCompressor();
  ~ZstdCompressor();
  // `raw` as one frame, replacing `out`. Throws std::runtime_error.
  void compress(std::span<const std::byte> raw, std::string& out);

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

// Decompresses one chunk's frame. One per reader.
class ZstdDecompressor {
 public:
  ZstdDecompressor();
  ~ZstdDecompressor();
  // The frame in `payload`, which must hold exactly `raw_size` bytes once
  // decompressed, into `out` (resized to that). Returns the reason when it
  // does not (a damaged frame, another size, a wrong checksum); empty on
  // success.
  std::string decompress(std::span<const std::byte> payload, std::size_t raw_size,
                         std::string& out);

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

}  // namespace quorvant::recording
