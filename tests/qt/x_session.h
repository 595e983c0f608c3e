// End-to-end sessions of nuvo_k48 on a virtual X server: Xvfb on a display of its own,
// the program and the picture fixture as child processes, xdotool for the user's input,
// and the test's own X connection to look at the screen and the windows.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless/headless_desktop.h"
#include "support/child_process.h"
#include "support/picture_file.h"
#include "temporary_directory.h"

struct _XDisplay;

namespace nuvo::qt_test {

using namespace std::chrono_literals;
using test_support::ChildProcess;
using test_support::Milliseconds;
using test_support::SavePicture;
using test_support::WaitUntil;
using XWindow = unsigned long;

// A pixel picture of the screen or a part of it, 0x00RRGGBB, rows top-down.
using Picture = headless::ScreenPicture;

class XSession {
public:
    // Starts Xvfb with one screen of this size and colour depth on the first free display
    // of :90 to :99 (tools/xvfb-start); `serverArguments` go to Xvfb as well (say
    // "-extension", "MIT-SHM").
    XSession(int width, int height, const std::vector<std::string>& serverArguments = {}, int depth = 24);
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    const std::string& DisplayName() const { return displayName_; }
    const std::filesystem::path& Home() const { return home_.Path(); }
    // The settings directory the program is given ($XDG_CONFIG_HOME).
    std::filesystem::path ConfigDir() const { return home_.Path() / "config"; }
    std::filesystem::path SettingsFile() const { return ConfigDir() / "nuvo_k48.ini"; }

    // The environment of programs on this display: the test's own with DISPLAY, HOME,
    // XDG_CONFIG_HOME and XDG_RUNTIME_DIR of the session. `overrides` are NAME=value
    // entries replacing those; a bare NAME removes the variable.
    std::vector<std::string> Environment(const std::vector<std::string>& overrides = {}) const;

    // A copy of nuvo_k48 that every user may run, for running it as another user: the
    // build directory may lie where only its owner can reach.
    std::filesystem::path ProgramForAnyUser();

    // nuvo_k48 (or another build of it) with these arguments (argv[1] on).
    std::unique_ptr<ChildProcess> StartProgram(const std::vector<std::string>& arguments,
                                               const std::vector<std::string>& overrides = {},
                                               const std::string& program = NUVO_K48_PROGRAM);
    // The test picture (headless::PatternPicture) on the whole screen; returns once it is
    // shown.
    void ShowPattern();
    // A picture as the screen shows it and Capture reads it back: at a depth below 24 bits,
    // each channel cut to the screen's bits.
    Picture AsScreenShowsIt(Picture picture);

    // The error box as the program should show it, on top of everything.
    std::unique_ptr<ChildProcess> StartExpectedErrorBox(const std::string& text,
                                                        const std::string& title);

    // Runs xdotool with these arguments and waits for it.
    void Xdotool(const std::vector<std::string>& arguments);
    // Moves the pointer `count` times, to and fro between two points, all in one burst
    // through XTest; returns once the server has generated every movement.
    void MovePointerRepeatedly(int count);

    // The X server dies at once, as in a crash; the session's own connection goes first,
    // so from here on only the child processes can be asked about. What the dead server
    // left (lock file, socket) is removed, so the display is free for the next session;
    // given a program that may still be connecting, only once it has ended (within 5 s),
    // so that it cannot reach the next server of this display.
    void KillServer(ChildProcess* connecting = nullptr);

    // Changes the size of the screen (RandR) to one no larger than it had at the start, and
    // returns once the root window has it.
    void ResizeScreen(int width, int height);

    // Pictures of the screen's pixels read as 0x00RRGGBB, channels of fewer than 8 bits
    // widened by repeating their bits.
    Picture Capture(int x, int y, int width, int height);
    Picture CaptureScreen() { return Capture(0, 0, width_, height_); }
    Picture CaptureWindow(XWindow window);

    // Top-level windows (root children, or the clients inside them) of this WM_CLASS
    // class name that are mapped.
    std::vector<XWindow> MappedWindowsOfClass(std::string_view className);
    // Every root child, mapped or not, bottom to top.
    std::vector<XWindow> TopLevelWindows();
    // The class name of a window's WM_CLASS, "" without one.
    std::string WindowClass(XWindow window);
    // Mapped top-level windows with this title.
    std::vector<XWindow> MappedWindowsTitled(std::string_view title);
    // Bounds of a window relative to the root.
    struct Bounds {
        int left, top, width, height;
        friend bool operator==(const Bounds&, const Bounds&) = default;
    };
    Bounds WindowBounds(XWindow window);
    bool OverrideRedirect(XWindow window);
    // The mapped root child highest in the stacking order.
    XWindow TopmostWindow();
    std::string WindowTitle(XWindow window);
    // The atoms of _NET_WM_STATE by name, and the size limits a window manager must keep.
    std::vector<std::string> WindowStates(XWindow window);
    bool FixedSize(XWindow window, int width, int height);
    // A window as a reparenting window manager leaves a client: a frame on the root holding
    // the client, which has WM_STATE and this class. Unmapped; it lives as long as the session.
    void CreateFramedClient(std::string_view className);
    XWindow TransientFor(XWindow window);
    XWindow FocusedWindow();
    // Sends what a window manager sends when the user clicks the close box.
    void RequestClose(XWindow window);
    // Destroys another client's window, as any client of the display may.
    void DestroyWindow(XWindow window);

    // True while another client holds the keyboard (or the pointer): our own grab fails.
    bool KeyboardGrabbedElsewhere();
    bool PointerGrabbedElsewhere();
    // True when the cursor the server shows now is fully transparent.
    bool CursorInvisible();
    // From now on, notes the order in which the cursor the server shows changes and
    // top-level windows go away.
    void StartWatchingCursor();
    // True if the shown cursor changed while `window` was still mapped, that is before it
    // was unmapped or destroyed (which happens within `timeout`, or false).
    bool CursorChangedWhileMapped(XWindow window, Milliseconds timeout);

    // From now on, counts the windows mapped on the display.
    void StartCountingMaps();
    int MapsCounted();

    // The text of the CLIPBOARD selection, "" if nobody holds it.
    std::string ClipboardText();

private:
    int width_;
    int height_;
    test_support::TemporaryDirectory home_;
    // Files every user may read: the leak suppressions the programs are given, and the
    // program copy for other users.
    test_support::TemporaryDirectory shared_;
    std::string displayName_;
    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<ChildProcess> picture_;
    _XDisplay* display_ = nullptr;
    XWindow helperWindow_ = 0;
    int mapsCounted_ = 0;
    std::set<std::string> screenModes_;  // the RandR modes ResizeScreen added
    int fixesEventBase_ = 0;
};

}  // namespace nuvo::qt_test
