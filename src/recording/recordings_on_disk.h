#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/output_file.h"

namespace quorvant::recording {

// The recordings of a folder, oldest first, and their bytes.
struct RecordingsOnDisk {
  std::vector<platform::FolderFile> oldest_first;
  std::uint64_t total = 0;
};

// Orders the recordings of `listing`: first those of earlier runs, by the
// start their names record, then `begun` (this run's files, in the order
// they were begun), so a clock set back never makes the newest look the
// oldest. Files not named like recordings are left out: they are neither
// counted nor removed.
RecordingsOnDisk recordings_oldest_first(std::vector<platform::FolderFile> listing,
                                         const std::vector<std::string>& begun);

// The recordings that may go, oldest first: all but the one being written
// (`current`, empty when none) and the newest finished one.
std::vector<platform::FolderFile> removable_recordings(const RecordingsOnDisk& recordings,
                                                       const std::string& current);

}  // namespace quorvant::recording
