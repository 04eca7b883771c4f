/*
 * Lists a folder's recordings from oldest to newest and picks from that list those that may be
 * removed, so the second function relies on the order the first one builds.
 */
#include "recording/recordings_on_disk.h"

#include <algorithm>
#include <optional>

#include "recording/recording_file_name.h"

namespace quorvant::recording {

RecordingsOnDisk recordings_oldest_first(std::vector<platform::FolderFile> listing,
                                         const std::vector<std::string>& begun) {
  struct Earlier {
    RecordingName order;
    platform::FolderFile file;
  };
  std::vector<Earlier> earlier;
  // One slot for each begun file, filled by its place in `begun` whatever the listing's order; a
  // slot stays empty when the listing lacks that file.
  std::vector<std::optional<platform::FolderFile>> ours(begun.size());
  RecordingsOnDisk found;
  for (platform::FolderFile& file : listing) {
    const std::optional<RecordingName> order = parse_recording_file_name(file.name);
    if (!order) continue;
    found.total += file.size;
    const auto it = std::find(begun.begin(), begun.end(), file.name);
    if (it != begun.end()) {
      ours[static_cast<std::size_t>(it - begun.begin())] = std::move(file);
    } else {
      earlier.push_back({*order, std::move(file)});
    }
  }
  std::sort(earlier.begin(), earlier.end(),
            [](const Earlier& a, const Earlier& b) { return a.order < b.order; });
  for (Earlier& file : earlier) found.oldest_first.push_back(std::move(file.file));
  for (auto& file : ours) {
    if (file) found.oldest_first.push_back(std::move(*file));
  }
  return found;
}

std::vector<platform::FolderFile> removable_recordings(const RecordingsOnDisk& recordings,
                                                       const std::string& current) {
  std::vector<platform::FolderFile> removable;
  for (const platform::FolderFile& file : recordings.oldest_first) {
    if (file.name != current) removable.push_back(file);
  }
  // Drops the last entry, which is the newest after `current` was left out: from A, B, C with C
  // current, only A may go. With nothing left, pop_back would be undefined, hence the test.
  if (!removable.empty()) removable.pop_back();  // the newest finished
  return removable;
}

}  // namespace quorvant::recording
