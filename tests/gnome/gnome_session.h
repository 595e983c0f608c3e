// A headless GNOME Wayland session for the tests: gnome-shell 43 with virtual monitors on a
// private system bus and its own session bus, as the ordinary user the suite runs as, with
// a fresh XDG_RUNTIME_DIR and HOME. The test talks to it over the session bus: gnome-shell's
// Eval and Screenshot (unsafe mode), mutter's RemoteDesktop for input, the portal's
// permission store.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless_desktop.h"
#include "qt/x_session.h"
#include "temporary_directory.h"

namespace nuvo::gnome_test {

// A program of the build as the suite reaches it: the suite runs as the user nobody, who may
// not reach the build folder (a checkout in a home directory of mode 0700), so started as
// root it runs from copies in a folder open to everyone (NUVO_GNOME_PROGRAMS, gnome_main.cpp).
std::string BuiltProgram(const std::string& builtPath);

using qt_test::ChildProcess;
using Picture = headless::ScreenPicture;
using namespace std::chrono_literals;

// The bytes of a file, "" when there is none.
std::string FileText(const std::filesystem::path& file);

class GnomeSession {
public:
    // One virtual monitor per entry, "WIDTHxHEIGHT", left to right. Returns once the shell
    // has started and its overview is hidden; a start that hangs is tried once more.
    explicit GnomeSession(const std::vector<std::string>& monitors);
    ~GnomeSession();
    GnomeSession(const GnomeSession&) = delete;
    GnomeSession& operator=(const GnomeSession&) = delete;

    const std::filesystem::path& Home() const { return home_; }
    std::filesystem::path Pictures() const { return home_ / "Pictures"; }
    // NAME=value entries for a program of this session (Wayland, session bus, GNOME).
    std::vector<std::string> Environment() const;
    // Makes this process a program of the session, for calls of our own portal code.
    void EnterEnvironment() const;

    // JavaScript in the shell; the result as the shell returns it (JSON text).
    std::string Eval(const std::string& script);
    // The whole desktop, read back exactly, without the pointer.
    Picture Screenshot();
    // Modal dialogs the shell shows (a portal's prompt is one).
    int ModalCount();

    // The permission store's answers for the screenshot portal, app id "" (every program
    // outside a sandbox); empty when nothing is stored.
    std::vector<std::string> ScreenshotPermission();
    void GrantScreenshotPermission();

    // Input from a RemoteDesktop session: its keyboard and its pointer appear with their
    // first event, which nobody receives, so StartInput sends a Shift and a move before
    // anything of the test's shows.
    void StartInput();
    void PressKey(unsigned keysym);
    // The pointer moved by this many pixels; the left button pressed and released.
    void MovePointer(double dx, double dy);
    void Click();

private:
    void Start(const std::vector<std::string>& monitors);
    void Stop();
    GVariant* Call(const char* destination, const char* path, const char* interface,
                   const char* method, GVariant* arguments, const char* replyType);

    test_support::TemporaryDirectory directory_;
    std::filesystem::path home_;
    std::filesystem::path runtime_;
    std::unique_ptr<ChildProcess> shell_;
    std::string sessionBus_;
    GDBusConnection* connection_ = nullptr;
    std::string remoteSession_;
};

}  // namespace nuvo::gnome_test
