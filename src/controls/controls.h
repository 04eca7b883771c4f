#pragma once

// The simulator-control subsystem's chief file: the key bindings read from
// the simulator's controls file (ControlsContext, VK_TO_KEY) and, through
// simulator_window.h, the window and input operations (get_iracing_window_rect,
// focus_iracing, press_keys, enter_car_mouse).

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/json.h"
#include "controls/binding_table.h"
#include "controls/simulator_window.h"
#include "core/logging.h"
#include "platform/environment.h"

namespace quorvant::controls {

// `VK_TO_KEY`: the key names of the Windows virtual-key codes that have one
// (54 codes: enter, shift, ctrl, alt, escape, space, the digits, the letters
// and f1..f12).
extern const std::map<std::uint32_t, std::string> VK_TO_KEY;

// The key name of a virtual-key code: its VK_TO_KEY name, or its decimal
// digits when it has none (186 gives "186").
std::string key_name_for_code(std::uint32_t code);

// The key bindings of the four simulator actions, read from the simulator's
// controls file at creation and again whenever the file's modification time
// changes. The daemon has one (`CONTROLS`). Loads run on the main thread only;
// the published table is read from any thread.
class ControlsContext {
 public:
  // Looks for the controls file under the profile folder (USERPROFILE) and
  // loads the table once. Logs through `controls_log`.
  ControlsContext(platform::Environment& env, core::Logger controls_log);

  // Finds the file if it has not been found yet, then rebuilds the table from
  // the defaults and the file and publishes it. Never throws. An unchanged
  // file (same modification time as the last load) keeps the published table.
  void load_bindings();

  // Reloads when the file's modification time differs from the last load's,
  // later or earlier. Nothing happens before the file was found, or while its
  // time cannot be taken (deleted, moved). Never throws.
  void check_updates();

  // The published table (`bindings`); a later load replaces it whole and
  // never changes a table a reader holds.
  std::shared_ptr<const BindingTable> bindings() const;

  // The published table as JSON, shared with the table it belongs to.
  std::shared_ptr<const Json> bindings_json() const;

  // The controls file, once found; never cleared (main thread only).
  const std::optional<std::filesystem::path>& cfg_path() const { return cfg_path_; }

  // The file's modification time as the last load that got that far took it
  // (main thread only).
  const std::optional<std::filesystem::file_time_type>& last_mtime() const { return last_mtime_; }

  // The chord of the first binding record that counts, trying every
  // occurrence of each search name (followed by its NUL byte) in order; a
  // record counts when 16 bytes follow the name, its word 2 is 4 and its key
  // code word is not 0. nullopt when none counts.
  static std::optional<KeyChord> _extract(std::string_view data,
                                          std::span<const std::string_view> search_names);

  // The chord of a key code word: "shift", "ctrl", "alt" for bits 16, 17, 18,
  // then the main key named from the low byte.
  static KeyChord _decode(std::uint32_t key_code_word);

 private:
  void find_file();
  std::filesystem::path profile_folder();
  // The chords of the file, or nullopt when its modification time is that of
  // the last load (its table stands). Throws when the file's time cannot be
  // taken or the file cannot be read.
  std::optional<BindingTable::Chords> read_changed_file();
  void publish(BindingTable::Chords chords);

  platform::Environment& env_;
  core::Logger log_;
  mutable std::mutex bindings_mutex_;  // guards only the swap and copy of bindings_
  std::shared_ptr<const BindingTable> bindings_;
  std::optional<std::filesystem::path> cfg_path_;
  std::optional<std::filesystem::file_time_type> last_mtime_;
};

}  // namespace quorvant::controls
