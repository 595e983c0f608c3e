// X key events in the form library's words: Windows virtual-key codes and shift state.
#pragma once

#include "ui/platform_port.h"

namespace nuvo::x11 {

// The virtual-key code a Windows keyboard would report for the key with this keysym (as
// in the event's first column, unshifted); keys without one map to kUnmappedKey, which
// still counts as a key press.
TKeyCode VirtualKeyForKeysym(unsigned long keysym);
inline constexpr TKeyCode kUnmappedKey = 0xFF;

// The modifiers of an event's state field.
TShiftState ShiftStateForState(unsigned int state);

}  // namespace nuvo::x11
