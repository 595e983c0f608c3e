// nuvo_k48 on Linux X11. Started with the saver's mode argument it is the program of every
// platform: /s shows the saver straight on X11, without a toolkit; /c shows the settings
// dialog with Qt Widgets. Started with --root or --window-id it is an xscreensaver module,
// without a toolkit either.
#include "platform/linux/entry.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/posix/process.h"
#include "platform/qt/qt_port.h"
#include "platform/qt/qt_toolkit.h"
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

}  // namespace

int Run(int argc, char* argv[], posix::FrameLog* frameLog) {
    std::vector<std::string> arguments(argv, argv + argc);
    if (xscreensaver::IsModuleCommandLine({arguments.begin() + 1, arguments.end()})) return RunModule(arguments);

    const CommandLine commandLine = CommandLine::FromArguments(arguments);
    if (ModeForArgument(commandLine.FirstArgument()) == ProgramMode::Settings) {
        // Qt aborts when it cannot connect: say what is missing instead, with status 1.
        if (!qt::X11Desktop::DisplayAvailable()) {
            ReportNoDisplay();
            return 1;
        }
        qt::PrepareQt();
        qt::EndWithStatusOneOnQtFatal();
        QApplication application(argc, argv);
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
