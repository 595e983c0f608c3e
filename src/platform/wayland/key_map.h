// Keys from the compositor's keymap in the form library's words: Windows virtual-key codes.
#pragma once

#include <xkbcommon/xkbcommon.h>

#include "ui/platform_port.h"

namespace nuvo::wayland {

// Keys without a virtual-key code; they still count as key presses.
inline constexpr TKeyCode kUnmappedKey = 0xFF;

// The virtual-key code of a key whose keysym without modifiers (its first shift level) is
// `keysym`: Tab stays Tab under Shift, a letter is its upper-case code on every layout.
TKeyCode VirtualKeyForKeysym(xkb_keysym_t keysym);

// The virtual-key code of a key (an xkb keycode: evdev code + 8) in the keymap's first
// layout.
TKeyCode VirtualKeyFor(xkb_keymap* keymap, xkb_keycode_t key);

}  // namespace nuvo::wayland
