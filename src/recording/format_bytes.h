#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recording/recording_types.h"

// The bytes of a recording's fixed structures (docs/recording.md), with their
// checksums: what the writer puts in a file, and what the tests that build
// files a writer would never make put there.
namespace quorvant::recording {

// The file header: magic, version, the layout, the start time, the variable
// headers and the CRC-32C.
std::string file_header_bytes(const VariableLayout& layout, CaptureTime start);

// The kind and capture time every record starts with.
void put_record_head(std::string& out, RecordKind kind, CaptureTime time);

// A chunk's 80-byte header for `entry`, whose payload holds `payload` and
// decompresses to `raw_size` bytes.
std::string chunk_header_bytes(const ChunkEntry& entry, const std::string& payload,
                               std::size_t raw_size);

// The index of `chunks` at file offset `index_at`, followed by the trailer.
std::string index_and_trailer_bytes(const std::vector<ChunkEntry>& chunks, std::uint64_t index_at);

}  // namespace quorvant::recording
