/*
 * Translates X keysyms into the library's virtual-key codes and X modifier state into TShiftState.
 * Digits, letters, keypad digits and function keys are converted by arithmetic over their ranges,
 * and every other keysym is looked up in a fixed table. A keysym found nowhere yields
 * kUnmappedKey.
 */
#include "platform/x11/key_codes.h"

#include <X11/X.h>
#include <X11/keysym.h>

#include <utility>

namespace nuvo::x11 {
namespace {

// Keys whose keysym is not their virtual-key code by a simple offset.
constexpr std::pair<unsigned long, TKeyCode> kKeyTable[] = {
    {XK_BackSpace, 0x08}, {XK_Tab, keys::vkTab}, {XK_ISO_Left_Tab, keys::vkTab}, {XK_Clear, 0x0C},
    {XK_Return, keys::vkReturn}, {XK_KP_Enter, keys::vkReturn}, {XK_Shift_L, keys::vkShift},
    {XK_Shift_R, keys::vkShift}, {XK_Control_L, keys::vkControl}, {XK_Control_R, keys::vkControl},
    {XK_Alt_L, keys::vkMenu}, {XK_Alt_R, keys::vkMenu}, {XK_ISO_Level3_Shift, keys::vkMenu},
    {XK_Pause, 0x13}, {XK_Caps_Lock, 0x14}, {XK_Kana_Shift, 0x15}, {XK_Kanji, 0x19},
    {XK_Escape, keys::vkEscape}, {XK_Henkan, 0x1C}, {XK_Muhenkan, 0x1D}, {XK_space, keys::vkSpace},
    {XK_Prior, 0x21}, {XK_Next, 0x22}, {XK_End, 0x23}, {XK_Home, 0x24}, {XK_Left, keys::vkLeft},
    {XK_Up, keys::vkUp}, {XK_Right, keys::vkRight}, {XK_Down, keys::vkDown}, {XK_Select, 0x29},
    {XK_Print, 0x2C}, {XK_Sys_Req, 0x2C}, {XK_Execute, 0x2B}, {XK_Insert, 0x2D}, {XK_Delete, 0x2E},
    {XK_Help, 0x2F}, {XK_Super_L, 0x5B}, {XK_Meta_L, 0x5B}, {XK_Super_R, 0x5C}, {XK_Menu, 0x5D},
    {XK_Num_Lock, 0x90}, {XK_Scroll_Lock, 0x91}, {XK_KP_Multiply, 0x6A}, {XK_KP_Add, 0x6B},
    {XK_KP_Subtract, 0x6D}, {XK_KP_Decimal, 0x6E}, {XK_KP_Divide, 0x6F}, {XK_semicolon, 0xBA},
    {XK_plus, 0xBB}, {XK_equal, 0xBB}, {XK_comma, 0xBC}, {XK_minus, 0xBD}, {XK_period, 0xBE},
    {XK_slash, 0xBF}, {XK_bracketleft, 0xDB}, {XK_bracketright, 0xDD},
};

}  // namespace

TKeyCode VirtualKeyForKeysym(unsigned long keysym) {
    if (keysym >= XK_0 && keysym <= XK_9) return static_cast<TKeyCode>('0' + (keysym - XK_0));
    // Lower- and upper-case letters give the same code: XK_c maps to 'C'.
    if (keysym >= XK_a && keysym <= XK_z) return static_cast<TKeyCode>('A' + (keysym - XK_a));
    // Upper-case letter keysyms already equal their character codes, so they pass through as they
    // are.
    if (keysym >= XK_A && keysym <= XK_Z) return static_cast<TKeyCode>(keysym);
    // Keypad digits have codes of their own (VK_NUMPAD0 to VK_NUMPAD9).
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return static_cast<TKeyCode>(0x60 + (keysym - XK_KP_0));
    // Function keys map in order from 0x70: XK_F3 becomes 0x72.
    if (keysym >= XK_F1 && keysym <= XK_F24) return static_cast<TKeyCode>(0x70 + (keysym - XK_F1));
    // The ranges are tested first; the table is then searched linearly, and several keysyms may
    // share a single code.
    for (const auto& [x11Key, virtualKey] : kKeyTable) {
        if (x11Key == keysym) return virtualKey;
    }
    return kUnmappedKey;
}

TShiftState ShiftStateForState(unsigned int state) {
    // Mod1 is read as Alt, matching the table's mapping of the Alt keys to vkMenu.
    return TShiftState{.shift = (state & ShiftMask) != 0, .ctrl = (state & ControlMask) != 0,
                       .alt = (state & Mod1Mask) != 0};
}

}  // namespace nuvo::x11
