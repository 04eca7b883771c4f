#pragma once

#include <cstddef>
#include <filesystem>
#include <span>

#include "platform/posix/file_descriptor.h"
#include "platform/posix/file_mapping.h"

namespace quorvant::telemetry_writer {

// A file to write a telemetry image into (the rig emulator's side of
// MappedFileSimulator). It is created under a fresh random name beside `path`,
// sized and mapped read-write; publish() renames it over `path` in one step,
// so a reader of `path` finds either the old image or this whole one, as
// when the simulator restarts.
class TelemetryMemoryFile {
 public:
  // Throws std::system_error when the file cannot be made.
  TelemetryMemoryFile(std::filesystem::path path, std::size_t size);
  // Unmaps; removes the file when it was never published.
  ~TelemetryMemoryFile();
  TelemetryMemoryFile(const TelemetryMemoryFile&) = delete;
  TelemetryMemoryFile& operator=(const TelemetryMemoryFile&) = delete;

  // The mapped image (page-aligned, zero-filled at first).
  std::span<std::byte> memory() const { return mapping_.bytes(); }

  // Puts the image in place at `path`, replacing what was there.
  void publish();

  // Removes the file from `path` (the simulator has gone); the mapping stays
  // writable until the object goes.
  void remove();

 private:
  std::filesystem::path path_;
  std::filesystem::path temporary_;  // set by the file's creation
  platform::FileDescriptor file_;
  platform::FileMapping mapping_;
  bool published_ = false;
};

}  // namespace quorvant::telemetry_writer
