#pragma once

#include <filesystem>
#include <memory>

namespace quorvant::platform {

// Vouches that a few files have not changed since they were watched, from the
// system's change notifications, so that a reader can reuse what it read
// without looking at each file again. A change is an edit, a replacement, a
// removal or a creation of a file at a watched path, of the folder it is in,
// or of the file a symbolic link at the path leads to. (A change further up,
// such as a folder above moved away, is not seen.) Not thread-safe.
class FileChangeWatch {
 public:
  virtual ~FileChangeWatch() = default;

  // Forgets what was watched and everything reported about it.
  virtual void restart() = 0;

  // Watches the file at `path`, whether or not one is there, from now on. A
  // reader watches a file before it reads it, so an edit during the read is
  // seen. False when it cannot be watched: unchanged() then stays false
  // until restart().
  virtual bool add(const std::filesystem::path& path) = 0;

  // True when everything added since restart() is watched and no change has
  // been reported since; false when a watched file may have changed, or when
  // nothing is watched. Never blocks.
  virtual bool unchanged() = 0;
};

// The change watch of this platform: change notifications where the system
// gives them cheaply, else a watch that never vouches.
std::unique_ptr<FileChangeWatch> make_file_change_watch();

}  // namespace quorvant::platform
