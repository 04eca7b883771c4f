#pragma once

#include <exception>
#include <functional>
#include <string>

#include "controls/binding_table.h"
#include "platform/clock.h"
#include "platform/input_synthesizer.h"

namespace quorvant::controls {

// Hears one failed key call: the key, whether it was the key down, and why.
using KeyFailure =
    std::function<void(const std::string& key, bool key_down, const std::exception& error)>;

// Key down for each key of `keys` in order, `hold_time` seconds, then key up
// for each in reverse order. Every key gets its key up, also one whose key
// down failed; a failed call goes to `on_failure` and the next key goes on.
void hold_chord(platform::InputSynthesizer& input, platform::Clock& clock, const KeyChord& keys,
                double hold_time, const KeyFailure& on_failure);

}  // namespace quorvant::controls
