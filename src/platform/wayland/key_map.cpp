/*
 * Turns an xkb key into the program's virtual key code: VirtualKeyFor takes a keycode's first
 * keysym at level 0 of layout 0 and hands it to VirtualKeyForKeysym, which computes letters,
 * digits, keypad digits and function keys from their ranges and looks the rest up in a table,
 * answering kUnmappedKey otherwise.
 */
#include "platform/wayland/key_map.h"

#include <utility>

#include <xkbcommon/xkbcommon-keysyms.h>

namespace nuvo::wayland {
namespace {

// Searched from the top, first match wins; several keysyms share one code, such as both Shift
// keys, or Print and Sys_Req at 0x2C.
constexpr std::pair<xkb_keysym_t, TKeyCode> kKeyTable[] = {
    {XKB_KEY_BackSpace, 0x08}, {XKB_KEY_Tab, keys::vkTab}, {XKB_KEY_ISO_Left_Tab, keys::vkTab},
    {XKB_KEY_Clear, 0x0C}, {XKB_KEY_Return, keys::vkReturn}, {XKB_KEY_KP_Enter, keys::vkReturn},
    {XKB_KEY_Shift_L, keys::vkShift}, {XKB_KEY_Shift_R, keys::vkShift},
    {XKB_KEY_Control_L, keys::vkControl}, {XKB_KEY_Control_R, keys::vkControl},
    {XKB_KEY_Alt_L, keys::vkMenu}, {XKB_KEY_Alt_R, keys::vkMenu},
    {XKB_KEY_ISO_Level3_Shift, keys::vkMenu}, {XKB_KEY_Pause, 0x13},
    {XKB_KEY_Caps_Lock, 0x14}, {XKB_KEY_Kana_Shift, 0x15}, {XKB_KEY_Kanji, 0x19},
    {XKB_KEY_Escape, keys::vkEscape}, {XKB_KEY_Henkan, 0x1C}, {XKB_KEY_Muhenkan, 0x1D},
    {XKB_KEY_space, keys::vkSpace}, {XKB_KEY_Prior, 0x21}, {XKB_KEY_Next, 0x22},
    {XKB_KEY_End, 0x23}, {XKB_KEY_Home, 0x24}, {XKB_KEY_Left, keys::vkLeft},
    {XKB_KEY_Up, keys::vkUp}, {XKB_KEY_Right, keys::vkRight}, {XKB_KEY_Down, keys::vkDown},
    {XKB_KEY_Select, 0x29}, {XKB_KEY_Print, 0x2C}, {XKB_KEY_Execute, 0x2B},
    {XKB_KEY_Sys_Req, 0x2C}, {XKB_KEY_Insert, 0x2D}, {XKB_KEY_Delete, 0x2E},
    {XKB_KEY_Help, 0x2F}, {XKB_KEY_Super_L, 0x5B}, {XKB_KEY_Super_R, 0x5C},
    {XKB_KEY_Menu, 0x5D}, {XKB_KEY_Num_Lock, 0x90}, {XKB_KEY_Scroll_Lock, 0x91},
    {XKB_KEY_semicolon, 0xBA}, {XKB_KEY_plus, 0xBB}, {XKB_KEY_equal, 0xBB},
    {XKB_KEY_comma, 0xBC}, {XKB_KEY_minus, 0xBD}, {XKB_KEY_period, 0xBE},
    {XKB_KEY_slash, 0xBF}, {XKB_KEY_bracketleft, 0xDB}, {XKB_KEY_bracketright, 0xDD},
    {XKB_KEY_KP_Multiply, 0x6A}, {XKB_KEY_KP_Add, 0x6B}, {XKB_KEY_KP_Subtract, 0x6D},
    {XKB_KEY_KP_Decimal, 0x6E}, {XKB_KEY_KP_Divide, 0x6F},
};

}  // namespace

TKeyCode VirtualKeyForKeysym(xkb_keysym_t keysym) {
    // Lowercase folds to the uppercase code: XKB_KEY_c gives 'A' + 2, that is 'C'.
    if (keysym >= XKB_KEY_a && keysym <= XKB_KEY_z) {
        return static_cast<TKeyCode>('A' + (keysym - XKB_KEY_a));
    }
    // Uppercase letters and digits have keysyms equal to their ASCII codes, which serve as the
    // virtual codes.
    if (keysym >= XKB_KEY_A && keysym <= XKB_KEY_Z) return static_cast<TKeyCode>(keysym);
    if (keysym >= XKB_KEY_0 && keysym <= XKB_KEY_9) return static_cast<TKeyCode>(keysym);
    // Keypad digits have codes of their own (VK_NUMPAD0 to VK_NUMPAD9).
    if (keysym >= XKB_KEY_KP_0 && keysym <= XKB_KEY_KP_9) {
        // KP_7 gives 0x60 + 7 = 0x67.
        return static_cast<TKeyCode>(0x60 + (keysym - XKB_KEY_KP_0));
    }
    if (keysym >= XKB_KEY_F1 && keysym <= XKB_KEY_F24) {
        // F5 gives 0x70 + 4 = 0x74.
        return static_cast<TKeyCode>(0x70 + (keysym - XKB_KEY_F1));
    }
    for (const auto& [known, virtualKey] : kKeyTable) {
        if (known == keysym) return virtualKey;
    }
    return kUnmappedKey;
}

TKeyCode VirtualKeyFor(xkb_keymap* keymap, xkb_keycode_t key) {
    const xkb_keysym_t* keysyms = nullptr;
    // Level 0 is the key's base symbol, so Shift does not change the code a key reports.
    const int count = xkb_keymap_key_get_syms_by_level(keymap, key, 0, 0, &keysyms);
    // A keycode with no symbols at that level gives kUnmappedKey.
    return count > 0 ? VirtualKeyForKeysym(keysyms[0]) : kUnmappedKey;
}

}  // namespace nuvo::wayland
