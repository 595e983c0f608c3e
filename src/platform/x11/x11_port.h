// The saver's desktop on X11, spoken directly: one Xlib connection whose events only this
// port reads, the posix pieces for time, sleep, signals and memory. No toolkit: the saver
// shows one window that it paints itself. A message box, should one be needed, comes from
// the function the program's entry gives.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/close_signals.h"
#include "platform/posix/frame_log.h"
#include "platform/profile/profile_store.h"
#include "platform/x11/x_connection.h"
#include "ui/platform_port.h"

union _XEvent;

namespace nuvo::x11 {

class SaverWindow;

// Shows an error box with the text and the title (UTF-8) and returns once it is closed,
// by the user or by `closeDescriptor` becoming readable (a close signal).
using ErrorBoxFunction = std::function<void(std::string_view text, std::string_view title, int closeDescriptor)>;

class X11Port final : public PlatformPort {
public:
    // Settings live in `profileDirectory`. From here on SIGTERM, SIGINT and SIGHUP ask the
    // main window to close, and a lost server ends the program with status 1.
    X11Port(XConnection connection, std::filesystem::path profileDirectory, ErrorBoxFunction showErrorBox);
    ~X11Port() override;

    // Frames shown are timed into `log` (the bench's), which outlives the port.
    void AttachFrameLog(posix::FrameLog& log) { frameLog_ = &log; }

    std::string ModuleFileName() override;
    bool WindowOfClassExists(std::string_view className) override;

    int ScreenWidth() override { return rootSize_.width; }
    int ScreenHeight() override { return rootSize_.height; }
    void CaptureScreen(TBitmap& dest) override;
    int ShowCursor(bool show) override;
    std::uint32_t TickCount() override;
    bool WaitForTickOrEvent(std::uint32_t from, std::uint32_t milliseconds) override;

    std::unique_ptr<BitmapMemory> CreateBitmapMemory(int width, int height) override;

    // Only the saver's surface: this desktop has no dialog windows.
    std::unique_ptr<PlatformWindow> CreateFormWindow(const TFormDesign& design, WindowEvents& events) override;

    void DispatchPendingEvents() override;
    void WaitForEvent() override;

    void ShowMessageBox(std::string_view text, std::string_view title, TMessageBoxIcon icon) override;

    ProfileFunctions& Profiles() override { return profiles_; }

private:
    class Window;

    bool EventsWaiting();
    void DispatchEvent(const _XEvent& event);

    XConnection connection_;
    // For the connection's whole life: another client may destroy our window at any
    // moment, and the requests on it that follow fail; the saver goes on until closed.
    std::optional<XErrorTrap> windowErrors_;
    ProfileStore profiles_;
    ErrorBoxFunction showErrorBox_;
    TRect rootSize_;
    std::vector<SaverWindow*> windows_;  // in creation order
    int cursorCount_ = 0;
    posix::FrameLog* frameLog_ = nullptr;
    posix::CloseSignals closeSignals_;
};

}  // namespace nuvo::x11
