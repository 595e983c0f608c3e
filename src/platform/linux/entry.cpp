// nuvo_k48 on Linux. Started with the saver's mode argument it is the program of every
// platform: /s shows the saver straight on X11 or on a Wayland compositor, without a
// toolkit; /c shows the settings dialog with Qt Widgets. Started with --root or
// --window-id it is an xscreensaver module (X11), without a toolkit either; started with
// --idle SECONDS it runs its own saver after idle time.
#include "platform/linux/entry.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/idle/idle_options.h"
#include "platform/idle/idle_start.h"
#include "platform/posix/process.h"
#include "platform/qt/qt_port.h"
#include "platform/qt/qt_toolkit.h"
#include "platform/wayland/wayland_port.h"
#include "platform/x11/lost_server_crash_guard.h"
#include "platform/x11/window_class.h"
#include "platform/x11/x_connection.h"
#include "platform/x11/x11_port.h"
#include "platform/xscreensaver/module_options.h"
#include "platform/xscreensaver/module_port.h"

namespace nuvo::linux_entry {
namespace {

void ReportNoDisplay() {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "nuvo_k48: cannot open the X display %s\n",
                 display && *display ? display : "(DISPLAY is not set)");
}

int RunModule(const std::vector<std::string>& arguments) {
    std::optional<xscreensaver::ModuleOptions> module;
    try {
        module = xscreensaver::ParseModuleOptions({arguments.begin() + 1, arguments.end()},
                                                  std::getenv("XSCREENSAVER_WINDOW"));
    } catch (const xscreensaver::ModuleArgumentError& error) {
        std::fprintf(stderr, "nuvo_k48: %s\n", error.what());
        return 1;
    }
    for (const std::string& warning : module->warnings) std::fprintf(stderr, "nuvo_k48: %s\n", warning.c_str());
    return xscreensaver::RunModule(*module);
}

// The saver on the Wayland compositor; windows of an earlier instance on the session's X
// display (Xwayland) count for the instance guard too.
int RunWaylandSaver(const CommandLine& commandLine) {
    const x11::XConnection x11 = x11::OpenConnection();
    try {
        wayland::WaylandPort port(posix::ConfigDirectory(), [&x11](std::string_view className) {
            return x11 && x11::WindowOfClassExists(x11.get(), className);
        });
        return RunProgram(port, commandLine);
    } catch (const wayland::WaylandPort::Unavailable& error) {
        std::fprintf(stderr, "nuvo_k48: %s\n", error.what());
        return 1;
    }
}

}  // namespace

int Run(int argc, char* argv[], posix::FrameLog* frameLog) {
    std::vector<std::string> arguments(argv, argv + argc);
    // Before any display is asked for: it watches a Wayland compositor or GNOME's idle
    // monitor, and runs the saver as a child of its own.
    if (idle::IsIdleCommandLine({arguments.begin() + 1, arguments.end()}))
        return idle::RunIdleCommandLine({arguments.begin() + 1, arguments.end()});
    if (xscreensaver::IsModuleCommandLine({arguments.begin() + 1, arguments.end()})) return RunModule(arguments);

    const CommandLine commandLine = CommandLine::FromArguments(arguments);
    const ProgramMode mode = ModeForArgument(commandLine.FirstArgument());
    // In a Wayland session the saver speaks Wayland itself, also where Xwayland gives a
    // DISPLAY too (an X client sees the Wayland desktop as black), and the dialog shows
    // through Qt's Wayland platform.
    const bool waylandSession = wayland::WaylandPort::SessionChosen();
    if (waylandSession && mode == ProgramMode::Run) return RunWaylandSaver(commandLine);
    if (mode == ProgramMode::Settings) {
        // Qt aborts when it cannot connect: say what is missing instead, with status 1.
        if (!waylandSession && !qt::X11Desktop::DisplayAvailable()) {
            ReportNoDisplay();
            return 1;
        }
        qt::PrepareQt(waylandSession ? "wayland" : "xcb");
        qt::EndWithStatusOneOnQtFatal();
        // Qt's xcb plugin speaks Xlib too; the handlers of a lost server of Xlib and of Qt
        // (set as the application connects) write three lines: ours writes one.
        if (!waylandSession) x11::EndProgramWhenServerIsLost();
        std::optional<x11::LostServerCrashGuard> connecting;
        if (!waylandSession) connecting.emplace();
        QApplication application(argc, argv);
        connecting.reset();
        if (!waylandSession) x11::EndProgramWhenServerIsLost();
        qt::ConfigureQt();
        qt::QtPort port(posix::ConfigDirectory());
        return RunProgram(port, commandLine);
    }

    x11::XConnection connection = x11::OpenConnection();
    if (!connection) {
        ReportNoDisplay();
        return 1;
    }
    x11::X11Port port(std::move(connection), posix::ConfigDirectory(),
                      [argc, argv](std::string_view text, std::string_view title, int closeDescriptor) mutable {
                          qt::ShowErrorBoxWithQt(argc, argv, text, title, closeDescriptor);
                      });
    if (frameLog != nullptr) port.AttachFrameLog(*frameLog);
    return RunProgram(port, commandLine);
}

}  // namespace nuvo::linux_entry
