// nuvo_k48 as an xscreensaver module: the program's saver, drawing in a window it is
// given. The screen is that window (its size, and the daemon's screenshot scaled to it);
// the saver's window is that window, never one of our own, so there is no grab, no cursor
// change and nothing another instance could find; the settings file is read with the
// command line's values in place of the keys they name.
#pragma once

#include "platform/posix/close_signals.h"
#include "platform/profile/profile_store.h"
#include "platform/xscreensaver/module_options.h"
#include "platform/xscreensaver/module_window.h"
#include "ui/platform_port.h"

namespace nuvo::xscreensaver {

// The posix pieces for time, sleep, signals and memory, the given window for the rest.
class ModulePort final : public PlatformPort {
public:
    // SIGTERM, SIGINT and SIGHUP end the process at once, status 0.
    ModulePort(ModuleWindow& window, SettingOverrides overrides);

    // True once after the saver window was closed because the window changed size: the
    // saver goes on in a new one of the new size.
    bool TakeResize();

    std::string ModuleFileName() override;
    // Nothing another instance made counts: the daemon starts and ends modules as it likes.
    bool WindowOfClassExists(std::string_view) override { return false; }

    int ScreenWidth() override { return window_.Width(); }
    int ScreenHeight() override { return window_.Height(); }
    void CaptureScreen(TBitmap& dest) override { window_.DrawPicture(dest); }
    // The pointer is the daemon's: only the count is kept.
    int ShowCursor(bool show) override { return cursorCount_ += show ? 1 : -1; }
    std::uint32_t TickCount() override;
    // Ended early only by news of the window (a signal ends the process itself).
    bool WaitForTickOrEvent(std::uint32_t from, std::uint32_t milliseconds) override;

    std::unique_ptr<BitmapMemory> CreateBitmapMemory(int width, int height) override;

    // The saver's window is the given one: it shows the frames and nothing else.
    std::unique_ptr<PlatformWindow> CreateFormWindow(const TFormDesign& design,
                                                     WindowEvents& events) override;

    void DispatchPendingEvents() override;
    void WaitForEvent() override;

    ProfileFunctions& Profiles() override { return profile_; }

    // There is nobody to click a box away: the message goes to stderr.
    void ShowMessageBox(std::string_view text, std::string_view title, TMessageBoxIcon icon) override;

private:
    class SaverWindow;

    posix::CloseSignals closeSignals_{posix::CloseSignals::EndProcess{}};
    ModuleWindow& window_;
    ProfileStore file_;
    OverriddenProfile profile_;
    int cursorCount_ = 0;
    WindowEvents* saverEvents_ = nullptr;  // the saver form on the window, while it exists
    bool resized_ = false;
};

// Runs the saver in the options' window until a signal ends it (status 0) or the window
// is destroyed (status 0). A window that cannot be used is one line on stderr and status 1.
int RunModule(const ModuleOptions& options);

}  // namespace nuvo::xscreensaver
