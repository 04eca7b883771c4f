#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/env_file.h"
#include "platform/environment.h"
#include "platform/file_change_watch.h"
#include "platform/file_stamp.h"

namespace quorvant::core {

// The rig id's sources: the process environment and the two env files named
// ".env.local" (the development one beside the program, the production one in
// the config directory). One environment lock serialises every load and the
// setup endpoint's rewrite of the production file.
class EnvLoader {
 public:
  // `windows_layout` selects the Windows config directory and CRLF line ends.
  // `watch` tells when neither env file can have changed since the last load.
  EnvLoader(platform::Environment& env, std::filesystem::path program_dir, bool windows_layout,
            std::unique_ptr<platform::FileChangeWatch> watch = platform::make_file_change_watch());

  // The per-user config directory, created with its parents when missing.
  // Windows: LOCALAPPDATA (an empty value counts as present) or
  // home\AppData\Local, then "Quorvant"; elsewhere home/.quorvant.
  // Throws std::filesystem::filesystem_error when it cannot be created.
  std::filesystem::path get_config_dir();

  // Loads the development env file without override and the production env
  // file with override, then returns RIG_ID, or nullopt when it is not set.
  // A file whose stamp has not changed since it was read is not read again:
  // its assignments are applied as they were read. While the change watch
  // vouches for both files, neither is even looked at.
  // Throws when something is at a file's path but cannot be read as a
  // regular file (a directory, a FIFO, no permission) or is not UTF-8; the
  // files are opened without blocking.
  std::optional<std::string> load_env();

  // Sets RIG_ID in the environment and replaces the production env file with
  // the single line RIG_ID="{rig_id}", in one hold of the environment lock.
  // The file is written beside as .env.local.tmp, flushed to disk and
  // renamed over the old one, so a failure or a power cut leaves the old
  // file whole. Throws on failure (the variable is set first).
  void store_rig_id(const std::string& rig_id);

  // The production env file's path (inside the config directory).
  std::filesystem::path production_env_file() { return get_config_dir() / ".env.local"; }

 private:
  // A file read once and the stamp it had before the read.
  struct KnownFile {
    platform::FileStamp stamp;
    std::vector<EnvAssignment> assignments;
  };

  // What the last whole load applied, in order, where it found the
  // production file, and the environment's change count once it was applied.
  struct LastLoad {
    std::filesystem::path config_dir;
    std::vector<EnvAssignment> development;
    std::vector<EnvAssignment> production;
    std::uint64_t environment_changes = 0;
  };

  std::filesystem::path config_dir_path();
  bool reuse_last_load();
  void load_files();
  void watch(const std::filesystem::path& file);
  void apply(const std::vector<EnvAssignment>& assignments, bool override_existing);
  std::vector<EnvAssignment> assignments_of(const std::filesystem::path& file);

  platform::Environment& env_;
  std::filesystem::path program_dir_;
  bool windows_layout_;
  std::mutex environment_lock_;
  std::map<std::filesystem::path, KnownFile> known_files_;  // under the lock
  std::unique_ptr<platform::FileChangeWatch> watch_;        // under the lock
  bool watchable_ = true;              // false once a file could not be watched
  std::optional<LastLoad> last_load_;  // under the lock; empty after a failed load
};

}  // namespace quorvant::core
