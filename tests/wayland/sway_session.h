// End-to-end sessions of nuvo_k48 on a headless sway: the compositor as the user nobody
// with a runtime directory and a config of its own, known pictures on its outputs (swaybg),
// the outputs read back with grim, keys typed with wtype and a virtual pointer of the
// tests' own.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless_desktop.h"
#include "support/child_process.h"
#include "temporary_directory.h"

namespace nuvo::wayland_test {

using namespace std::chrono_literals;
using Picture = headless::ScreenPicture;
using test_support::ChildProcess;
using test_support::Milliseconds;
using test_support::WaitUntil;

class SwaySession {
public:
    // Starts sway with one output, HEADLESS-1, in this mode, and waits until it answers.
    SwaySession(int width, int height);
    ~SwaySession();
    SwaySession(const SwaySession&) = delete;
    SwaySession& operator=(const SwaySession&) = delete;

    const std::filesystem::path& Home() const { return home_.Path(); }
    std::filesystem::path ConfigDir() const { return Home() / "config"; }
    std::filesystem::path SettingsFile() const { return ConfigDir() / "nuvo_k48.ini"; }
    const std::string& SocketName() const { return socket_; }

    // The environment of clients of this compositor: the test's own with WAYLAND_DISPLAY,
    // XDG_RUNTIME_DIR, SWAYSOCK, HOME and XDG_CONFIG_HOME of the session and no DISPLAY.
    // `overrides` are NAME=value entries replacing those; a bare NAME removes the variable.
    std::vector<std::string> Environment(const std::vector<std::string>& overrides = {}) const;

    // nuvo_k48 with these arguments (argv[1] on).
    std::unique_ptr<ChildProcess> StartProgram(const std::vector<std::string>& arguments,
                                               const std::vector<std::string>& overrides = {});
    // Any client of the compositor, with the session's environment.
    std::unique_ptr<ChildProcess> StartClient(std::vector<std::string> command,
                                              const std::vector<std::string>& overrides = {});

    // Runs one swaymsg command ("output HEADLESS-1 scale 2"); throws if sway refuses it.
    void Command(const std::string& command);
    // Adds a headless output in this mode and returns its name; it shows sway's grey
    // background until it is given a picture.
    std::string AddOutput(int width, int height);
    // Names of the outputs sway has now, disabled ones included.
    std::vector<std::string> Outputs();
    // sway's tree of outputs, workspaces and windows, as swaymsg prints it (JSON).
    std::string Tree();

    // Shows `picture` on an output as its background and returns once grim reads it back;
    // the picture's size is the output's as the user sees it (turned, in device pixels).
    void ShowPicture(const std::string& output, const Picture& picture);
    // The output as the user sees it, in device pixels; an empty picture if grim fails
    // (the output is gone, say).
    Picture Capture(const std::string& output);

    // Types through a virtual keyboard of wtype's: `arguments` as wtype takes them
    // ("-k", "Tab", "-M", "shift", ...), after the 700 ms the compositor needs to announce
    // the new device. Returns once wtype has ended.
    void Type(const std::vector<std::string>& arguments);
    // Moves and clicks through a virtual pointer of the tests' own: `actions` as
    // nuvo_test_pointer takes them ("move", "10", "0", "click", ...), after the same 700 ms
    // as for keys.
    void Point(const std::vector<std::string>& actions);
    // The same with a "hold" among the actions: returns once the pointer holds there; it
    // goes on with SIGUSR1.
    std::unique_ptr<ChildProcess> PointUntilHold(const std::vector<std::string>& actions);

    // The compositor dies at once, as in a crash.
    void KillCompositor();
    bool CompositorRunning() { return compositor_->Running(); }

private:
    std::filesystem::path RuntimeDir() const { return Home() / "runtime"; }
    void RunTool(std::vector<std::string> command, const char* what);
    // swaymsg's reply to a query of this type ("get_outputs"), "" if it fails.
    std::string Query(const std::string& type);

    test_support::TemporaryDirectory home_;
    std::unique_ptr<ChildProcess> compositor_;
    std::string socket_;
    std::string ipcSocket_;
    int pictures_ = 0;
};

// An X server beside the compositor, as in a session whose X11 programs run on Xwayland:
// Xvfb on a free display of :70 to :79 (tools/xvfb-start), ended with the object.
class XServerBeside {
public:
    XServerBeside();
    const std::string& DisplayName() const { return displayName_; }

private:
    std::unique_ptr<ChildProcess> server_;
    std::string displayName_;
};

}  // namespace nuvo::wayland_test
