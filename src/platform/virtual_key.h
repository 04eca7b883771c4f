#pragma once

#include <string_view>

namespace quorvant::platform {

// Windows virtual-key codes of the keys the daemon presses. Both input
// synthesizers start from these: Win32 sends them (as scan codes), X11 maps
// them to key symbols.
inline constexpr int kVkReturn = 0x0D;
inline constexpr int kVkShift = 0x10;
inline constexpr int kVkControl = 0x11;
inline constexpr int kVkMenu = 0x12;  // Alt
inline constexpr int kVkEscape = 0x1B;
inline constexpr int kVkSpace = 0x20;
inline constexpr int kVkOem1 = 0xBA;  // ";" on a US layout

// The virtual-key code of a key name: "alt", "shift", "ctrl", "escape",
// "enter", "space", "a".."z", "0".."9", "f1".."f24", ";", or a code written
// in decimal digits ("186"; a single digit is the digit key, not a code).
// Throws PlatformError for any other name or a code outside 1..254.
int virtual_key_for_name(std::string_view key);

}  // namespace quorvant::platform
