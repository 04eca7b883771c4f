#include "controls/binding_table.h"

#include <cstdint>

#include "core/json_writer.h"

namespace quorvant::controls {

const std::array<BindingActionInfo, kBindingActionCount>& binding_actions() {
  static const std::array<BindingActionInfo, kBindingActionCount> actions = {{
      {"reset_car", "escape", {"RunActiveReset", "Reset"}},
      {"ignition", "i", {"Ignition"}},
      {"starter", "s", {"Starter"}},
      {"recentre_vr", ";", {"RecenterVR"}},
  }};
  return actions;
}

BindingTable::Chords BindingTable::default_chords() {
  Chords chords;
  for (std::size_t i = 0; i < kBindingActionCount; ++i) {
    chords[i] = KeyChord{std::string(binding_actions()[i].default_key)};
  }
  return chords;
}

BindingTable::BindingTable(Chords chords) : chords_(std::move(chords)), json_(Json::object()) {
  for (std::size_t i = 0; i < kBindingActionCount; ++i) {
    json_[std::string(binding_actions()[i].name)] = chords_[i];
  }
  const std::string text = core::to_json_text(json_);
  written_ = Json::binary(std::vector<std::uint8_t>(text.begin(), text.end()));
}

}  // namespace quorvant::controls
