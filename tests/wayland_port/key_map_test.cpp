/*
 * Checks how keyboard input becomes the program's virtual key codes: VirtualKeyForKeysym maps an
 * xkb keysym to a key code, and VirtualKeyFor reads a raw keycode through a compiled keymap before
 * mapping it. The keysym cases need no keymap, while the layout cases compile real xkb keymaps, so
 * they depend on the xkb data installed on the machine.
 */
#include "platform/wayland/key_map.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <memory>
#include <string>

namespace nuvo::wayland {
namespace {

struct KeysymCase {
    std::string name;
    xkb_keysym_t keysym;
    TKeyCode key;
};

class Keysym : public ::testing::TestWithParam<KeysymCase> {};

TEST_P(Keysym, MapsToTheVirtualKey) { EXPECT_EQ(VirtualKeyForKeysym(GetParam().keysym), GetParam().key); }

// Lower and upper case of a letter both give the capital letter's code, and the shifted Tab keysym
// still gives Tab; keysyms with no mapping, the dead key among them, give kUnmappedKey.
INSTANTIATE_TEST_SUITE_P(
    Keys, Keysym,
    ::testing::Values(KeysymCase{"Tab", XKB_KEY_Tab, keys::vkTab},
                      KeysymCase{"ShiftedTab", XKB_KEY_ISO_Left_Tab, keys::vkTab},
                      KeysymCase{"LowerLetter", XKB_KEY_q, 'Q'},
                      KeysymCase{"UpperLetter", XKB_KEY_Q, 'Q'},
                      KeysymCase{"Digit", XKB_KEY_7, '7'},
                      KeysymCase{"KeypadDigit", XKB_KEY_KP_7, 0x67},
                      KeysymCase{"F12", XKB_KEY_F12, 0x7B},
                      KeysymCase{"RightShift", XKB_KEY_Shift_R, keys::vkShift},
                      KeysymCase{"RightControl", XKB_KEY_Control_R, keys::vkControl},
                      KeysymCase{"AltGr", XKB_KEY_ISO_Level3_Shift, keys::vkMenu},
                      KeysymCase{"Escape", XKB_KEY_Escape, keys::vkEscape},
                      KeysymCase{"KeypadEnter", XKB_KEY_KP_Enter, keys::vkReturn},
                      KeysymCase{"DeadKeyStillAKey", XKB_KEY_dead_acute, kUnmappedKey},
                      KeysymCase{"NoSymbol", XKB_KEY_NoSymbol, kUnmappedKey}),
    [](const auto& row) { return row.param.name; });

// Keycodes mean nothing without the keymap: the same key is another letter on another
// layout, and Tab is Tab on all of them.
struct LayoutCase {
    std::string name;
    const char* layout;
    xkb_keycode_t key;  // evdev code + 8
    TKeyCode expected;
};

class Layout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, ReadsTheKeyThroughTheKeymap) {
    // The unique_ptr with the unref deleter frees the context even when an ASSERT below ends the
    // test early.
    const std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(
        xkb_context_new(XKB_CONTEXT_NO_FLAGS), xkb_context_unref);
    ASSERT_TRUE(context);
    // Rules evdev, model pc105, the case's layout, and empty variant and options.
    const xkb_rule_names names{"evdev", "pc105", GetParam().layout, "", ""};
    const std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
        xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS),
        xkb_keymap_unref);
    ASSERT_TRUE(keymap);
    EXPECT_EQ(VirtualKeyFor(keymap.get(), GetParam().key), GetParam().expected);
}

// Evdev code 16 (keycode 24) reads as 'Q' on us but 'A' on fr, and 21 reads as 'Z' on de; keycode
// 1000 lies outside the keymap and gives kUnmappedKey.
INSTANTIATE_TEST_SUITE_P(
    Layouts, Layout,
    ::testing::Values(LayoutCase{"UsQ", "us", 16 + 8, 'Q'}, LayoutCase{"FrenchA", "fr", 16 + 8, 'A'},
                      LayoutCase{"GermanZ", "de", 21 + 8, 'Z'}, LayoutCase{"UsTab", "us", 15 + 8, keys::vkTab},
                      LayoutCase{"FrenchTab", "fr", 15 + 8, keys::vkTab},
                      LayoutCase{"LeftShift", "us", 42 + 8, keys::vkShift},
                      LayoutCase{"KeyOutsideTheMap", "us", 1000, kUnmappedKey}),
    [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace nuvo::wayland
