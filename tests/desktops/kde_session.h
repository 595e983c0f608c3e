// End-to-end sessions on a headless KDE Plasma compositor: a copy of kwin_wayland on
// virtual outputs with a session bus of its own, and the user's input through the tests'
// fake-input client (kde_fake_input).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless_desktop.h"
#include "support/child_process.h"
#include "temporary_directory.h"

namespace nuvo::desktop_test {

using namespace std::chrono_literals;
using test_support::ChildProcess;
using test_support::Milliseconds;
using test_support::WaitUntil;
using Picture = headless::ScreenPicture;

class KdeSession {
public:
    // Starts a session bus and kwin_wayland with `outputs` virtual outputs of this size
    // (Virtual-0, Virtual-1, … left to right), and waits until the compositor takes
    // clients. The bus starts the desktop portal (KDE's backend) when it is first called.
    KdeSession(int width, int height, int outputs = 1);
    ~KdeSession();
    KdeSession(const KdeSession&) = delete;
    KdeSession& operator=(const KdeSession&) = delete;

    const std::filesystem::path& Home() const { return home_.Path(); }
    // Where the portal leaves its screenshots.
    std::filesystem::path Pictures() const { return Home() / "Pictures"; }
    std::filesystem::path RuntimeDir() const { return Home() / "runtime"; }

    // The environment of clients of this session: the test's own with WAYLAND_DISPLAY,
    // XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS, XDG_CURRENT_DESKTOP, HOME and
    // XDG_CONFIG_HOME of the session and no DISPLAY. `overrides` are NAME=value entries replacing those; a bare NAME removes
    // the variable.
    std::vector<std::string> Environment(const std::vector<std::string>& overrides = {}) const;

    // nuvo_k48 with these arguments (argv[1] on).
    std::unique_ptr<ChildProcess> StartProgram(const std::vector<std::string>& arguments,
                                               const std::vector<std::string>& overrides = {});

    // The user's input: `actions` as kde_fake_input takes them ("key", "30", "move", "5",
    // "0", "click", "press", "42", "release", "42", "pause", "300"). Returns once the compositor has handled them.
    void Input(const std::vector<std::string>& actions);

    // Shows `picture` on an output as its background (swaybg on KWin's layer shell) and
    // returns once the output reads it back.
    void ShowPicture(const std::string& output, const Picture& picture);
    // The output as KWin composes it, without the pointer (ScreenShot2), in device pixels;
    // an empty picture when KWin gives none.
    Picture Capture(const std::string& output);

    // The compositor dies at once, as in a crash.
    void KillCompositor();

private:
    test_support::TemporaryDirectory home_;
    std::string busAddress_;
    std::unique_ptr<ChildProcess> bus_;
    std::unique_ptr<ChildProcess> compositor_;
    std::vector<std::unique_ptr<ChildProcess>> backgrounds_;
    int pictures_ = 0;
};

}  // namespace nuvo::desktop_test
