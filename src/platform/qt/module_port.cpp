/*
 * Runs the program's saver inside a window that another client owns. RunModule opens that window
 * as a ModuleWindow, reports a missing screenshot on stderr, builds a ModulePort over it and runs
 * the saver there. The saver loop is given a callback that tells it whether to start over. While a
 * SaverWindow exists, the port holds its event sink, so DispatchPendingEvents can turn the
 * window's destruction or resize into a close request. resized_ then tells the loop whether that
 * close means a restart at the new size or the end of the program.
 */
#include "platform/qt/module_port.h"

#include <cstdio>
#include <string>
#include <utility>

#include "app/program.h"

namespace nuvo::qt {
// The saver form's window: frames go into the given window, which we neither move nor
// show; there are no controls and no pointer of ours.
class ModulePort::SaverWindow final : public PlatformWindow {
public:
    // The port keeps the form's events only while this object lives, so a close request never
    // reaches a form that is gone.
    SaverWindow(ModulePort& port, WindowEvents& events) : port_(port) { port_.saverEvents_ = &events; }
    ~SaverWindow() override { port_.saverEvents_ = nullptr; }

    void SetBounds(TRect) override {}
    void Show() override {}
    void Present(TRect clientRect, const TBitmap& bitmap) override { port_.window_.Present(clientRect, bitmap); }
    int ControlValue(int) override { return 0; }
    void SetControlValue(int, int) override {}
    int FocusedComponent() override { return -1; }
    void FocusComponent(int) override {}
    std::optional<TPoint> CursorPosition() override { return std::nullopt; }

private:
    ModulePort& port_;
};

ModulePort::ModulePort(ModuleWindow& window, SettingOverrides overrides)
    : QtPort(DefaultProfileDirectory(), posix::CloseSignals::EndProcess{}, window.ConnectionDescriptor()),
      window_(window),
      overrides_(std::move(overrides)) {}

// Reading the flag clears it, so one resize restarts the saver once.
bool ModulePort::TakeResize() { return std::exchange(resized_, false); }

std::unique_ptr<PlatformWindow> ModulePort::CreateFormWindow(const TFormDesign&, WindowEvents& events) {
    return std::make_unique<SaverWindow>(*this, events);
}

// The window's news is a close request to the saver, taken between two frames like any
// input: destroyed, the program ends; resized, the saver starts over at the new size.
void ModulePort::DispatchPendingEvents() {
    switch (window_.TakeEvents()) {
        case ModuleWindow::Change::Unchanged:
            break;
        case ModuleWindow::Change::Resized:
            resized_ = true;
            if (saverEvents_ != nullptr) saverEvents_->CloseRequested();
            break;
        case ModuleWindow::Change::Destroyed:
            // Cleared so that a resize not yet taken cannot restart the saver in a window that no
            // longer exists.
            resized_ = false;
            if (saverEvents_ != nullptr) saverEvents_->CloseRequested();
            break;
    }
    QtPort::DispatchPendingEvents();
}

std::string ModulePort::GetProfileString(std::string_view section, std::string_view key,
                                         std::string_view fileName) {
    // A value from the command line wins; any other key is read from the settings file through
    // QtPort.
    if (auto given = overrides_.Find(section, key, fileName)) return *std::move(given);
    return QtPort::GetProfileString(section, key, fileName);
}

void ModulePort::ShowMessageBox(PlatformWindow*, std::string_view text, std::string_view title,
                                TMessageBoxIcon) {
    // The %.*s form prints a string_view, whose text need not end in a null character.
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(title.size()), title.data(),
                 static_cast<int>(text.size()), text.data());
}

int RunModule(const ModuleOptions& options) {
    std::optional<ModuleWindow> window;
    try {
        window.emplace(options.window);
    } catch (const ModuleWindowError& error) {
        std::fprintf(stderr, "nuvo_k48: %s\n", error.what());
        return 1;
    }
    // A missing screenshot is only a warning: the saver still runs, with a black picture.
    if (!window->MissingPictureReason().empty()) {
        std::fprintf(stderr, "nuvo_k48: %s\n", window->MissingPictureReason().c_str());
    }
    ModulePort port(*window, options.settings);
    return RunSaverInGivenWindow(port, [&] { return port.TakeResize(); });
}

}  // namespace nuvo::qt
