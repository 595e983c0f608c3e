// The x11 room's pieces on a real X server: the error trap and the key translation.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <string>

#include "platform/x11/key_codes.h"
#include "platform/x11/x_connection.h"
#include "x_session.h"

namespace nuvo::qt_test {
namespace {

// Opens a connection of its own to the session's server; the destructor closes it only when the
// open worked, and the test asserts that both opens did before using them.
struct Connection {
    explicit Connection(const XSession& session) : display(XOpenDisplay(session.DisplayName().c_str())) {}
    ~Connection() {
        if (display != nullptr) XCloseDisplay(display);
    }
    Display* display;
};

// A request on a window that does not exist: the server answers with BadWindow.
void FailOneRequest(Display* display) { XMapWindow(display, 0x1FFFFFF); }

// Counts the errors that reach the program's handler rather than a trap; reset right after
// CountError is installed.
int errorsSeenByTheProgram = 0;

// Declared extern "C" because Xlib calls it through an XErrorHandler pointer; it counts every
// error that no trap claims.
extern "C" int CountError(Display*, XErrorEvent*) {
    ++errorsSeenByTheProgram;
    return 0;
}

// Counts trace the trap's rules: the other connection's error makes 1, a request left unanswered
// when a trap ends is still the trap's (count stays 1), an untrapped one makes 2, and after the
// handler is set again the other connection's error makes 3.
TEST(XErrorTrap, CatchesErrorsOfItsConnectionOnlyAndNests) {
    XSession session(64, 48);
    Connection ours(session);
    Connection other(session);
    ASSERT_NE(ours.display, nullptr);
    ASSERT_NE(other.display, nullptr);
    // The handler in place before the test is kept and put back at the end, so later tests in the
    // process see it again.
    const XErrorHandler previous = XSetErrorHandler(CountError);
    errorsSeenByTheProgram = 0;
    {
        x11::XErrorTrap outer(ours.display);
        EXPECT_FALSE(outer.TakeCaught());
        FailOneRequest(ours.display);
        EXPECT_TRUE(outer.TakeCaught());
        // TakeCaught clears what it reports: a second call without a new error is false.
        EXPECT_FALSE(outer.TakeCaught()) << "taken once";
        {
            x11::XErrorTrap inner(ours.display);
            FailOneRequest(ours.display);
            EXPECT_TRUE(inner.TakeCaught());
        }
        // While the inner trap lives, errors on the connection go to it and not to the outer one.
        EXPECT_FALSE(outer.TakeCaught()) << "the inner trap took it";
        // Another connection's error goes to the program's handler.
        FailOneRequest(other.display);
        // XSync waits for the server's answer, so the error has been handled before the count is
        // checked; without it the request could still sit in Xlib's output buffer.
        XSync(other.display, False);
        EXPECT_EQ(errorsSeenByTheProgram, 1);
        // Sent but not synced: only the trap's end can see its answer.
        FailOneRequest(ours.display);
    }
    EXPECT_EQ(errorsSeenByTheProgram, 1) << "a request made under the trap is its, also when answered at its end";
    FailOneRequest(ours.display);
    XSync(ours.display, False);
    EXPECT_EQ(errorsSeenByTheProgram, 2) << "no trap: the program's handler";
    // A handler set after the traps: later traps still catch, and pass the rest to it.
    XSetErrorHandler(CountError);
    {
        x11::XErrorTrap again(ours.display);
        FailOneRequest(ours.display);
        EXPECT_TRUE(again.TakeCaught());
    }
    FailOneRequest(other.display);
    XSync(other.display, False);
    EXPECT_EQ(errorsSeenByTheProgram, 3);
    XSetErrorHandler(previous);
}

struct KeyCase {
    const char* name;
    unsigned long keysym;
    TKeyCode virtualKey;
};

class KeyTranslation : public ::testing::TestWithParam<KeyCase> {};

// A pure table lookup: no server is needed.
TEST_P(KeyTranslation, KeysymIsTheWindowsVirtualKey) {
    EXPECT_EQ(x11::VirtualKeyForKeysym(GetParam().keysym), GetParam().virtualKey);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTranslation,
    ::testing::Values(KeyCase{"LowerCaseLetter", XK_q, 'Q'}, KeyCase{"UpperCaseLetter", XK_Q, 'Q'},
                      KeyCase{"Digit", XK_7, '7'}, KeyCase{"KeypadDigit", XK_KP_7, 0x67},
                      KeyCase{"F1", XK_F1, 0x70}, KeyCase{"F24", XK_F24, 0x87},
                      KeyCase{"Escape", XK_Escape, keys::vkEscape}, KeyCase{"Return", XK_Return, keys::vkReturn},
                      KeyCase{"KeypadEnter", XK_KP_Enter, keys::vkReturn}, KeyCase{"Space", XK_space, keys::vkSpace},
                      KeyCase{"ShiftTab", XK_ISO_Left_Tab, keys::vkTab},
                      KeyCase{"RightShift", XK_Shift_R, keys::vkShift},
                      KeyCase{"LeftAlt", XK_Alt_L, keys::vkMenu}, KeyCase{"Down", XK_Down, keys::vkDown},
                      KeyCase{"PageUp", XK_Prior, 0x21}, KeyCase{"KeypadMinus", XK_KP_Subtract, 0x6D},
                      KeyCase{"Unmapped", XK_EuroSign, x11::kUnmappedKey}),
    [](const auto& row) { return std::string(row.param.name); });

// Shift, Mod1 and Control give shift, alt and ctrl; Lock and Mod2 leave no trace, as both calls
// with them show.
TEST(KeyTranslation, ModifiersOfTheEventState) {
    EXPECT_EQ(x11::ShiftStateForState(0), (TShiftState{}));
    EXPECT_EQ(x11::ShiftStateForState(ShiftMask | Mod1Mask | LockMask),
              (TShiftState{.shift = true, .ctrl = false, .alt = true}));
    EXPECT_EQ(x11::ShiftStateForState(ControlMask | Mod2Mask), (TShiftState{.ctrl = true}));
}

}  // namespace
}  // namespace nuvo::qt_test
