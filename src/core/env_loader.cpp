#include "core/env_loader.h"

#include <stdexcept>

#include "platform/file_replacement.h"
#include "platform/regular_file.h"
#include "platform/utf8.h"

namespace quorvant::core {

namespace fs = std::filesystem;

namespace {

// A path from the environment's UTF-8 text. On Windows a plain std::string
// would be read in the ANSI code page, and a user folder such as
// C:\Users\José would become another folder.
fs::path utf8_path(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

// An env file is a few lines; anything this large is not one.
constexpr std::size_t kMaxEnvFileSize = std::size_t{1} << 20;

}  // namespace

EnvLoader::EnvLoader(platform::Environment& env, fs::path program_dir, bool windows_layout,
                     std::unique_ptr<platform::FileChangeWatch> watch)
    : env_(env),
      program_dir_(std::move(program_dir)),
      windows_layout_(windows_layout),
      watch_(std::move(watch)) {}

fs::path EnvLoader::get_config_dir() {
  const fs::path dir = config_dir_path();
  fs::create_directories(dir.empty() ? fs::path(".") : dir);
  return dir;
}

fs::path EnvLoader::config_dir_path() {
  fs::path dir;
  if (windows_layout_) {
    if (auto local = env_.get("LOCALAPPDATA")) {
      dir = utf8_path(*local) / "Quorvant";
    } else {
      dir = env_.home_directory() / "AppData" / "Local" / "Quorvant";
    }
  } else {
    dir = env_.home_directory() / ".quorvant";
  }
  return dir;
}

void EnvLoader::apply(const std::vector<EnvAssignment>& assignments, bool override_existing) {
  for (const auto& [key, value] : assignments) {
    if (override_existing || !env_.get(key)) env_.set(key, value);
  }
}

// Stamped before it is read, so an edit during the read is read next time. A
// missing file is remembered too: a tick then only looks at its path. A file
// written in the last moments is read again until its stamp has settled.
std::vector<EnvAssignment> EnvLoader::assignments_of(const fs::path& file) {
  const std::optional<platform::FileStamp> stamp = platform::file_stamp(file);
  const auto known = known_files_.find(file);
  if (known != known_files_.end()) {
    if (stamp && known->second.stamp == *stamp) return known->second.assignments;
    known_files_.erase(known);
  }
  // Never blocks: this runs under the environment lock, which every status
  // request and every tick waits for.
  const std::optional<std::string> content = platform::read_regular_file(file, kMaxEnvFileSize);
  if (content && !platform::is_valid_utf8(*content)) {
    throw std::runtime_error(file.string() + " is not UTF-8 text");
  }
  std::vector<EnvAssignment> assignments =
      content ? parse_env_text(*content) : decltype(assignments){};
  if (stamp && stamp->settled) known_files_.insert_or_assign(file, KnownFile{*stamp, assignments});
  return assignments;
}

std::optional<std::string> EnvLoader::load_env() {
  std::lock_guard lock(environment_lock_);
  if (!reuse_last_load()) load_files();
  return env_.get("RIG_ID");
}

// The last load applied again, in the same order, without a look at either
// file: every document and tick sees a hand edit all the same, since the
// watch reports it. While no variable has been set since, that application
// still stands and is not repeated. False when the watch cannot vouch, or
// when the development file's values have moved the config directory.
bool EnvLoader::reuse_last_load() {
  if (!last_load_ || !watch_->unchanged()) return false;
  if (env_.changes() == last_load_->environment_changes) return true;
  apply(last_load_->development, false);
  if (config_dir_path() != last_load_->config_dir) return false;
  apply(last_load_->production, true);
  last_load_->environment_changes = env_.changes();
  return true;
}

// Each file is watched before it is looked at, so an edit made during the
// load is reported to the next one.
void EnvLoader::load_files() {
  last_load_.reset();
  if (watchable_) watch_->restart();
  LastLoad load;
  const fs::path development = program_dir_ / ".env.local";
  watch(development);
  load.development = assignments_of(development);
  apply(load.development, false);
  load.config_dir = get_config_dir();
  const fs::path production = load.config_dir / ".env.local";
  watch(production);
  load.production = assignments_of(production);
  apply(load.production, true);
  load.environment_changes = env_.changes();
  last_load_ = std::move(load);
}

// A file that cannot be watched (its folder is missing, say) leaves every
// later load to look at the files, as without a watch.
void EnvLoader::watch(const fs::path& file) {
  if (watchable_ && !watch_->add(file)) watchable_ = false;
}

void EnvLoader::store_rig_id(const std::string& rig_id) {
  std::lock_guard lock(environment_lock_);
  last_load_.reset();
  env_.set("RIG_ID", rig_id);
  const fs::path dir = get_config_dir();
  const std::string line = "RIG_ID=\"" + rig_id + '"' + (windows_layout_ ? "\r\n" : "\n");
  platform::replace_file(dir / ".env.local", dir / ".env.local.tmp", line);
}

}  // namespace quorvant::core
