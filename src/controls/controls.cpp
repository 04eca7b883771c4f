#include "controls/controls.h"

#include <fmt/format.h>

#include <stdexcept>

#include "platform/regular_file.h"

namespace quorvant::controls {

namespace fs = std::filesystem;

namespace {

// Where the simulator keeps its controls file under the profile folder,
// in the order they are tried.
const fs::path kCandidates[] = {
    fs::path("Documents") / "iRacing" / "controls.cfg",
    fs::path("OneDrive") / "Documents" / "iRacing" / "controls.cfg",
};

// A path from UTF-8 text (the environment's encoding on every system).
fs::path utf8_path(std::string_view text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

// The simulator's controls file is some ten kilobytes; a file far larger
// is refused rather than searched.
constexpr std::size_t kMaxControlsFileSize = std::size_t{16} << 20;

// The whole file. Only a regular file is read, opened without blocking: a
// FIFO or a device at that path must not stall the main loop.
std::string read_whole_file(const fs::path& path) {
  std::optional<std::string> data = platform::read_regular_file(path, kMaxControlsFileSize);
  if (!data) throw std::runtime_error("cannot open " + path.string() + ": no such file");
  return std::move(*data);
}

}  // namespace

ControlsContext::ControlsContext(platform::Environment& env, core::Logger controls_log)
    : env_(env),
      log_(std::move(controls_log)),
      bindings_(std::make_shared<const BindingTable>(BindingTable::default_chords())) {
  load_bindings();
}

std::shared_ptr<const BindingTable> ControlsContext::bindings() const {
  std::lock_guard lock(bindings_mutex_);
  return bindings_;
}

std::shared_ptr<const Json> ControlsContext::bindings_json() const {
  auto table = bindings();
  return std::shared_ptr<const Json>(table, &table->json());
}

void ControlsContext::publish(BindingTable::Chords chords) {
  auto table = std::make_shared<const BindingTable>(std::move(chords));
  std::lock_guard lock(bindings_mutex_);
  bindings_ = std::move(table);
}

fs::path ControlsContext::profile_folder() {
  const std::string value = env_.get("USERPROFILE").value_or("");
  if (value == "~") return env_.home_directory();
  if (value.size() > 1 && value[0] == '~' && (value[1] == '/' || value[1] == '\\')) {
    return env_.home_directory() / utf8_path(std::string_view(value).substr(2));
  }
  return utf8_path(value);
}

void ControlsContext::find_file() {
  const fs::path folder = profile_folder();
  for (const auto& candidate : kCandidates) {
    std::error_code unknown_counts_as_missing;
    if (fs::exists(folder / candidate, unknown_counts_as_missing)) {
      cfg_path_ = folder / candidate;
      return;
    }
  }
}

void ControlsContext::load_bindings() {
  try {
    if (!cfg_path_) find_file();
    if (!cfg_path_) {
      publish(BindingTable::default_chords());
      log_.warning("controls.cfg not found, using default keybindings.");
      return;
    }
    try {
      if (auto chords = read_changed_file()) {
        publish(std::move(*chords));
        log_.info("Successfully loaded dynamic keybindings from controls.cfg");
      }
    } catch (const std::exception& error) {
      publish(BindingTable::default_chords());
      log_.error(fmt::format("Failed to parse controls.cfg: {}", error.what()));
    }
  } catch (...) {
    // Only memory exhaustion gets here; the last table stays in force.
  }
}

std::optional<BindingTable::Chords> ControlsContext::read_changed_file() {
  const auto mtime = fs::last_write_time(*cfg_path_);
  if (mtime == last_mtime_) return std::nullopt;
  // Taken before the read, so a file that cannot be read is tried again only
  // once its time changes.
  last_mtime_ = mtime;
  const std::string data = read_whole_file(*cfg_path_);
  // Each action falls back to its default by itself.
  BindingTable::Chords chords = BindingTable::default_chords();
  for (std::size_t i = 0; i < kBindingActionCount; ++i) {
    if (auto chord = _extract(data, binding_actions()[i].search_names)) chords[i] = *chord;
  }
  return chords;
}

void ControlsContext::check_updates() {
  if (!cfg_path_) return;
  std::error_code unreachable;
  const auto mtime = fs::last_write_time(*cfg_path_, unreachable);
  if (unreachable) return;
  if (mtime != last_mtime_) load_bindings();
}

}  // namespace quorvant::controls
