#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace quorvant::controls {

// A key chord: key names pressed in order and released in reverse order.
using KeyChord = std::vector<std::string>;

// The four simulator actions of the binding table, in table order.
enum class BindingAction : std::size_t { reset_car, ignition, starter, recentre_vr };

inline constexpr std::size_t kBindingActionCount = 4;

// What the table knows of an action: its name (the JSON member), its default
// key and the names it is stored under in the controls file, tried in order.
struct BindingActionInfo {
  std::string_view name;
  std::string_view default_key;
  std::vector<std::string_view> search_names;
};

// The four actions in table order.
const std::array<BindingActionInfo, kBindingActionCount>& binding_actions();

// The binding table (`bindings`): a chord for each of the four actions. It is
// immutable once built, so a published table can be shared between threads
// and kept by a reader for as long as it likes.
class BindingTable {
 public:
  using Chords = std::array<KeyChord, kBindingActionCount>;

  // The four default chords: "escape", "i", "s" and ";".
  static Chords default_chords();

  explicit BindingTable(Chords chords);

  const KeyChord& chord(BindingAction action) const {
    return chords_[static_cast<std::size_t>(action)];
  }

  // The table as the telemetry record shows it: an object of the four action
  // names in table order, each an array of key names. Built once.
  const Json& json() const { return json_; }

  // The same table as its JSON text, held in a binary value, which the JSON
  // writer writes as its bytes: a record takes this one block instead of
  // copying the tree (a dozen allocations) at every tick. Built once.
  const Json& written() const { return written_; }

 private:
  Chords chords_;
  Json json_;
  Json written_;
};

}  // namespace quorvant::controls
