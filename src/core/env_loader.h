#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/env_file.h"
#include "platform/environment.h"
#include "platform/file_stamp.h"

namespace quorvant::core {

// The rig id's sources: the process environment and the two env files named
// ".env.local" (the development one beside the program, the production one in
// the config directory). One environment lock serialises every load and the
// setup endpoint's rewrite of the production file.
class EnvLoader {
 public:
  // `windows_layout` selects the Windows config directory and CRLF line ends.
  // `settle`: how old a file's change must be before its text is kept
  // between loads (tests of the stamps alone pass 0).
  EnvLoader(platform::Environment& env, std::filesystem::path program_dir, bool windows_layout,
            std::chrono::nanoseconds settle = platform::kFileStampSettle);

  // The per-user config directory, created with its parents when missing.
  // Windows: LOCALAPPDATA (an empty value counts as present) or
  // home\AppData\Local, then "Quorvant"; elsewhere home/.quorvant.
  // Throws std::filesystem::filesystem_error when it cannot be created.
  std::filesystem::path get_config_dir();

  // Loads the development env file without override and the production env
  // file with override, then returns RIG_ID, or nullopt when it is not set.
  // The config directory is found afresh and both files are looked at on
  // every call: a hand edit, a re-pointed link or a moved HOME shows at once.
  // A file's text is read again unless its stamp (which file, its size, its
  // change and write times) is the one it had when it was last read, and
  // that change was settled then; its assignments are applied every time.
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
  // A file's assignments as last read, and the stamp they were read under.
  struct ReadFile {
    std::filesystem::path path;
    platform::FileStamp stamp;
    std::vector<EnvAssignment> assignments;
  };

  // False when nothing is at `file`.
  bool load_file(const std::filesystem::path& file, bool override_existing,
                 std::optional<ReadFile>& kept);
  std::filesystem::path config_dir_path();
  // The config directory as config_dir_path gives it, built again only when
  // what it is built from (LOCALAPPDATA, the home directory) changed; under
  // the lock.
  const std::filesystem::path& current_config_dir();

  platform::Environment& env_;
  std::filesystem::path program_dir_;
  bool windows_layout_;
  std::chrono::nanoseconds settle_;
  std::mutex environment_lock_;
  std::filesystem::path development_file_;
  std::optional<ReadFile> development_;  // under the lock
  std::optional<ReadFile> production_;
  struct ConfigDir {
    std::optional<std::string> local_app_data;
    std::filesystem::path home;
    std::filesystem::path dir, env_file;
  };
  std::optional<ConfigDir> config_dir_;  // under the lock
};

}  // namespace quorvant::core
