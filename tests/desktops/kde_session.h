// End-to-end sessions on a headless KDE Plasma compositor: a copy of kwin_wayland on
// virtual outputs with a session bus of its own, and the user's input through the tests'
// fake-input client (kde_fake_input).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "temporary_directory.h"

namespace nuvo::desktop_test {

using namespace std::chrono_literals;
using test_support::ChildProcess;
using test_support::Milliseconds;
using test_support::WaitUntil;

class KdeSession {
public:
    // Starts a session bus and kwin_wayland with `outputs` virtual outputs of this size, and
    // waits until the compositor takes clients.
    KdeSession(int width, int height, int outputs = 1);
    ~KdeSession();
    KdeSession(const KdeSession&) = delete;
    KdeSession& operator=(const KdeSession&) = delete;

    const std::filesystem::path& Home() const { return home_.Path(); }
    std::filesystem::path RuntimeDir() const { return Home() / "runtime"; }

    // The environment of clients of this session: the test's own with WAYLAND_DISPLAY,
    // XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS, HOME and XDG_CONFIG_HOME of the session and
    // no DISPLAY. `overrides` are NAME=value entries replacing those; a bare NAME removes
    // the variable.
    std::vector<std::string> Environment(const std::vector<std::string>& overrides = {}) const;

    // nuvo_k48 with these arguments (argv[1] on).
    std::unique_ptr<ChildProcess> StartProgram(const std::vector<std::string>& arguments,
                                               const std::vector<std::string>& overrides = {});

    // The user's input: `actions` as kde_fake_input takes them ("key", "30", "move", "5",
    // "0", "click", "pause", "300"). Returns once the compositor has handled them.
    void Input(const std::vector<std::string>& actions);

    // The compositor dies at once, as in a crash.
    void KillCompositor();

private:
    test_support::TemporaryDirectory home_;
    std::string busAddress_;
    std::unique_ptr<ChildProcess> bus_;
    std::unique_ptr<ChildProcess> compositor_;
};

}  // namespace nuvo::desktop_test
