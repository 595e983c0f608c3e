// nuvo_k48 on Linux X11: Qt's application object, our desktop port, the portable program.
// Started with the saver's mode argument (/s, /c, …) it is the program of every platform;
// started with --root or --window-id it is an xscreensaver module; started with --idle it
// runs its own saver after idle time.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/idle/idle_options.h"
#include "platform/idle/idle_start.h"
#include "platform/qt/module_options.h"
#include "platform/qt/module_port.h"
#include "platform/qt/qt_port.h"
#include "platform/qt/qt_toolkit.h"
#include "platform/qt/x11_desktop.h"
#include "platform/wayland/wayland_port.h"

namespace {

// The saver on the Wayland compositor; windows of an earlier instance on the session's X
// display (Xwayland) count for the instance guard too.
int RunWaylandSaver(std::vector<std::string> arguments) {
    std::optional<nuvo::qt::X11Desktop> x11;
    if (nuvo::qt::X11Desktop::DisplayAvailable()) x11.emplace();
    try {
        nuvo::wayland::WaylandPort port(nuvo::qt::QtPort::DefaultProfileDirectory(), [&](std::string_view className) {
            return x11 && x11->WindowOfClassExists(className);
        });
        return nuvo::RunProgram(port, nuvo::CommandLine::FromArguments(std::move(arguments)));
    } catch (const nuvo::wayland::WaylandPort::Unavailable& error) {
        std::fprintf(stderr, "nuvo_k48: %s\n", error.what());
        return 1;
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    std::vector<std::string> arguments(argv, argv + argc);
    // Before any display is asked for: it watches a Wayland compositor or GNOME's idle
    // monitor, and runs the saver as a child of its own.
    if (nuvo::idle::IsIdleCommandLine({arguments.begin() + 1, arguments.end()}))
        return nuvo::idle::RunIdleCommandLine({arguments.begin() + 1, arguments.end()});
    std::optional<nuvo::qt::ModuleOptions> module;
    if (nuvo::qt::IsModuleCommandLine({arguments.begin() + 1, arguments.end()})) {
        try {
            module = nuvo::qt::ParseModuleOptions({arguments.begin() + 1, arguments.end()},
                                                  std::getenv("XSCREENSAVER_WINDOW"));
        } catch (const nuvo::qt::ModuleArgumentError& error) {
            std::fprintf(stderr, "nuvo_k48: %s\n", error.what());
            return 1;
        }
        for (const std::string& warning : module->warnings)
            std::fprintf(stderr, "nuvo_k48: %s\n", warning.c_str());
    }
    // In a Wayland session the saver speaks Wayland itself, also where Xwayland gives a
    // DISPLAY too (an X client sees the Wayland desktop as black), and the dialog shows
    // through Qt's Wayland platform.
    const nuvo::ProgramMode mode =
        nuvo::ModeForArgument(nuvo::CommandLine::FromArguments(arguments).FirstArgument());
    const bool waylandSession = !module && nuvo::wayland::WaylandPort::SessionChosen();
    if (waylandSession && mode == nuvo::ProgramMode::Run) return RunWaylandSaver(std::move(arguments));
    // Without an X display Qt would abort with a core dump; say what is missing instead.
    // A display lost later on needs nothing of ours: Qt (or Xlib, whichever notices first)
    // reports the broken connection and exits with status 1, in the saver's next frame.
    if (!waylandSession && !nuvo::qt::X11Desktop::DisplayAvailable()) {
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr, "nuvo_k48: cannot open the X display %s\n",
                     display && *display ? display : "(DISPLAY is not set)");
        return 1;
    }
    nuvo::qt::PrepareQt(waylandSession ? "wayland" : "xcb");
    if (module) {
        // No widgets: Qt would open a connection and a window of its own for them.
        QCoreApplication application(argc, argv);
        nuvo::qt::ConfigureQt();
        return nuvo::qt::RunModule(*module);
    }
    QApplication application(argc, argv);
    nuvo::qt::ConfigureQt();

    nuvo::qt::QtPort port(nuvo::qt::QtPort::DefaultProfileDirectory());
    return nuvo::RunProgram(port, nuvo::CommandLine::FromArguments(std::move(arguments)));
}
