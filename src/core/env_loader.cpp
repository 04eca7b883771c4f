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
                     std::chrono::nanoseconds settle)
    : env_(env),
      program_dir_(std::move(program_dir)),
      windows_layout_(windows_layout),
      settle_(settle),
      development_file_(program_dir_ / ".env.local") {}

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

const fs::path& EnvLoader::current_config_dir() {
  std::optional<std::string> local = windows_layout_ ? env_.get("LOCALAPPDATA") : std::nullopt;
  fs::path home = local ? fs::path() : env_.home_directory();
  if (!config_dir_ || config_dir_->local_app_data != local || config_dir_->home != home) {
    config_dir_.reset();
    fs::path dir = config_dir_path();
    fs::path env_file = dir / ".env.local";
    config_dir_ = ConfigDir{std::move(local), std::move(home), std::move(dir), std::move(env_file)};
  }
  return config_dir_->dir;
}

// Never blocks: this runs under the environment lock, which every status
// request and every tick waits for. A missing file sets nothing.
bool EnvLoader::load_file(const fs::path& file, bool override_existing,
                          std::optional<ReadFile>& kept) {
  const platform::FileStamp stamp = platform::file_stamp(file);
  if (stamp.kind == platform::FileStamp::Kind::missing) {
    kept.reset();
    return false;
  }
  if (!kept || kept->path != file || kept->stamp != stamp) {
    // The stamp is taken before the text, so a change after it shows in the next stamp.
    kept.reset();
    const std::optional<std::string> content = platform::read_regular_file(file, kMaxEnvFileSize);
    if (!content) return false;
    if (!platform::is_valid_utf8(*content)) {
      throw std::runtime_error(file.string() + " is not UTF-8 text");
    }
    ReadFile read{file, stamp, parse_env_text(*content)};
    if (stamp.kind != platform::FileStamp::Kind::regular ||
        !platform::settled(stamp, std::chrono::system_clock::now(), settle_)) {
      read.stamp = {};  // matches no stamp of a file: read again next time
    }
    kept = std::move(read);
  }
  for (const auto& [key, value] : kept->assignments) {
    if (override_existing || !env_.get(key)) env_.set(key, value);
  }
  return true;
}

std::optional<std::string> EnvLoader::load_env() {
  std::lock_guard lock(environment_lock_);
  load_file(development_file_, false, development_);
  // A production file there means its folder is there; else the folder is
  // made, as get_config_dir makes it.
  const fs::path& dir = current_config_dir();
  if (!load_file(config_dir_->env_file, true, production_)) {
    fs::create_directories(dir.empty() ? fs::path(".") : dir);
  }
  return env_.get("RIG_ID");
}

void EnvLoader::store_rig_id(const std::string& rig_id) {
  std::lock_guard lock(environment_lock_);
  env_.set("RIG_ID", rig_id);
  const fs::path dir = get_config_dir();
  const std::string line = "RIG_ID=\"" + rig_id + '"' + (windows_layout_ ? "\r\n" : "\n");
  platform::replace_file(dir / ".env.local", dir / ".env.local.tmp", line);
}

}  // namespace quorvant::core
