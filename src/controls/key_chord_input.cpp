/*
 * Plays a chord as one nested gesture, in which a failed key call is reported and passed over so
 * that the keys still get released.
 */
#include "controls/key_chord_input.h"

#include <ranges>

namespace quorvant::controls {

void hold_chord(platform::InputSynthesizer& input, platform::Clock& clock, const KeyChord& keys,
                double hold_time, const KeyFailure& on_failure) {
  for (const auto& key : keys) {
    try {
      input.key_down(key);
    } catch (const std::exception& error) {
      on_failure(key, true, error);
    }
  }
  clock.sleep(hold_time);
  // The modifiers lead a decoded chord, so in reverse they outlast the main key.
  for (const auto& key : keys | std::views::reverse) {
    try {
      input.key_up(key);
    } catch (const std::exception& error) {
      on_failure(key, false, error);
    }
  }
}

}  // namespace quorvant::controls
