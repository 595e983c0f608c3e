// The program's desktop on Linux: X11 through Qt 6 Widgets.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/close_signals.h"
#include "platform/profile/profile_store.h"
#include "platform/qt/event_wait.h"
#include "platform/qt/x11_desktop.h"
#include "ui/platform_port.h"

class QDialog;
class QSocketNotifier;

namespace nuvo::qt {

class DialogWindow;

class QtPort final : public PlatformPort {
public:
    // Needs a QApplication on the xcb platform; settings live in `profileDirectory`.
    // From here on SIGTERM, SIGINT and SIGHUP ask the main window to close.
    explicit QtPort(std::filesystem::path profileDirectory);
    ~QtPort() override;

    std::string ModuleFileName() override;
    bool WindowOfClassExists(std::string_view className) override;

    int ScreenWidth() override;
    int ScreenHeight() override;
    TRect PrimaryScreen() override;
    void CaptureScreen(TBitmap& dest) override;
    int ShowCursor(bool show) override;
    std::uint32_t TickCount() override;
    bool WaitForTickOrEvent(std::uint32_t from, std::uint32_t milliseconds) override;

    std::unique_ptr<BitmapMemory> CreateBitmapMemory(int width, int height) override;

    std::unique_ptr<PlatformWindow> CreateFormWindow(const TFormDesign& design,
                                                     WindowEvents& events) override;

    void DispatchPendingEvents() override;
    void WaitForEvent() override;

    void ShowMessageBox(std::string_view text, std::string_view title, TMessageBoxIcon icon) override;

    ProfileFunctions& Profiles() override { return profiles_; }
    bool ScreenPicturePermitted() override;
    void AskScreenPicturePermission() override;

private:
    class Window;
    void CloseOnSignal();
    // Shows the box owned by `owner` (null: none) until the user or a signal closes it.
    void RunMessageBox(DialogWindow* owner, std::string_view text, std::string_view title);

    X11Desktop desktop_;
    ProfileStore profiles_;
    std::vector<DialogWindow*> windows_;  // in creation order
    int cursorCount_ = 0;
    int dispatchDepth_ = 0;
    QDialog* shownBox_ = nullptr;  // the message box being shown, if any
    posix::CloseSignals closeSignals_;
    std::unique_ptr<QSocketNotifier> closeSignalNotifier_;
    EventWait eventWait_;
};

}  // namespace nuvo::qt
