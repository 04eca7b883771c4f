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

EnvLoader::EnvLoader(platform::Environment& env, fs::path program_dir, bool windows_layout)
    : env_(env), program_dir_(std::move(program_dir)), windows_layout_(windows_layout) {}

fs::path EnvLoader::get_config_dir() {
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
  fs::create_directories(dir.empty() ? fs::path(".") : dir);
  return dir;
}

// Never blocks: this runs under the environment lock, which every status
// request and every tick waits for. A missing file sets nothing.
void EnvLoader::load_file(const fs::path& file, bool override_existing) {
  const std::optional<std::string> content = platform::read_regular_file(file, kMaxEnvFileSize);
  if (!content) return;
  if (!platform::is_valid_utf8(*content)) {
    throw std::runtime_error(file.string() + " is not UTF-8 text");
  }
  for (const auto& [key, value] : parse_env_text(*content)) {
    if (override_existing || !env_.get(key)) env_.set(key, value);
  }
}

std::optional<std::string> EnvLoader::load_env() {
  std::lock_guard lock(environment_lock_);
  load_file(program_dir_ / ".env.local", false);
  load_file(get_config_dir() / ".env.local", true);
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
