/*
 * Wraps zstd's one-shot calls, each class keeping one context that its calls reuse. The compressor
 * writes the content size and a checksum into every frame, and the decompressor depends on that
 * size: it compares it with the chunk header's before it makes room for the output. Compression
 * errors are thrown, while a bad payload comes back as a text, to which the reader adds the file
 * offset.
 */
#include "recording/zstd_codec.h"

#include <fmt/format.h>
#include <zstd.h>

#include <stdexcept>

namespace quorvant::recording {

namespace {

// The frames after a chunk's first are mostly zeros once XOR-ed with the one
// before; a low level already finds them, for little CPU.
constexpr int kLevel = 1;

}  // namespace

struct ZstdCompressor::Context {
  struct Free {
    void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
  };
  std::unique_ptr<ZSTD_CCtx, Free> context{ZSTD_createCCtx()};
};

ZstdCompressor::ZstdCompressor() : context_(std::make_unique<Context>()) {
  ZSTD_CCtx* cctx = context_->context.get();
  if (cctx == nullptr) throw std::runtime_error("zstd: cannot create a compression context");
  // Parameters stay with the context, so setting them once here covers each later ZSTD_compress2
  // call.
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, kLevel);
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1);
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, 1);
}

ZstdCompressor::~ZstdCompressor() = default;

void ZstdCompressor::compress(std::span<const std::byte> raw, std::string& out) {
  // Makes room for the worst case, as data that does not compress can grow a little; the second
  // resize cuts `out` to the real size.
  out.resize(ZSTD_compressBound(raw.size()));
  const std::size_t size =
      ZSTD_compress2(context_->context.get(), out.data(), out.size(), raw.data(), raw.size());
  if (ZSTD_isError(size)) {
    throw std::runtime_error(fmt::format("zstd: {}", ZSTD_getErrorName(size)));
  }
  out.resize(size);
}

struct ZstdDecompressor::Context {
  struct Free {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
  };
  std::unique_ptr<ZSTD_DCtx, Free> context{ZSTD_createDCtx()};
};

ZstdDecompressor::ZstdDecompressor() : context_(std::make_unique<Context>()) {
  if (!context_->context) throw std::runtime_error("zstd: cannot create a decompression context");
}

ZstdDecompressor::~ZstdDecompressor() = default;

std::string ZstdDecompressor::decompress(std::span<const std::byte> payload, std::size_t raw_size,
                                         std::string& out) {
  const unsigned long long declared = ZSTD_getFrameContentSize(payload.data(), payload.size());
  if (declared == ZSTD_CONTENTSIZE_ERROR || declared == ZSTD_CONTENTSIZE_UNKNOWN) {
    return "the chunk's payload is not a zstd frame with its size";
  }
  if (declared != raw_size) {
    return fmt::format("the chunk's payload holds {} bytes, its header says {}", declared,
                       raw_size);
  }
  // Measures the first frame alone, so bytes after it are refused: a frame of 480 bytes in a
  // payload of 500 fails.
  const std::size_t frame = ZSTD_findFrameCompressedSize(payload.data(), payload.size());
  if (ZSTD_isError(frame) || frame != payload.size()) {
    return "the chunk's payload is not exactly one zstd frame";
  }
  out.resize(raw_size);
  const std::size_t size = ZSTD_decompressDCtx(context_->context.get(), out.data(), out.size(),
                                               payload.data(), payload.size());
  // A wrong content checksum shows up here too, as zstd verifies it while decompressing.
  if (ZSTD_isError(size)) return fmt::format("zstd: {}", ZSTD_getErrorName(size));
  if (size != raw_size) return "the chunk's payload decompressed to another size";
  return {};
}

}  // namespace quorvant::recording
