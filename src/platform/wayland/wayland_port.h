// The saver on a Wayland compositor, spoken directly: every output is a screen of its own,
// captured once with screencopy and covered by a surface of ours (a layer-shell overlay,
// or a fullscreen xdg_toplevel where there is no layer shell); the seat's keyboard and
// pointer on any of our surfaces are the saver window's input. The settings dialog is not
// shown here (the Qt port shows it through Qt's Wayland plugin).
#pragma once

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/portal/screenshot_portal.h"
#include "platform/posix/close_signals.h"
#include "platform/profile/profile_store.h"
#include "platform/wayland/shm_buffer.h"
#include "platform/wayland/shm_pixels.h"
#include "ui/platform_port.h"

struct xdg_wm_base;
struct xdg_surface;
struct xdg_toplevel;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;
struct zwlr_screencopy_manager_v1;

namespace nuvo::wayland {

class WaylandPort;
class SaverWindow;

// One output of the compositor, with our surface on it while the saver window shows.
struct Output {
    WaylandPort* port = nullptr;
    std::uint32_t globalName = 0;
    wl_output* output = nullptr;
    zxdg_output_v1* xdgOutput = nullptr;
    std::string name;          // "HEADLESS-1", "DP-2", … (the global's number until known)
    TPoint logicalPosition;    // where it lies on the desktop, in logical coordinates
    PixelSize deviceSize;      // the current mode, before the transform
    OutputTransform transform = OutputTransform::Normal;
    int scale = 1;
    bool removed = false;      // the compositor withdrew it

    // Our surface on it.
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layerSurface = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    bool configured = false;
    PixelSize configuredSize;  // logical, as the compositor asked
    std::vector<std::unique_ptr<ShmBuffer>> buffers;

    PixelSize SeenSize() const { return wayland::SeenSize(deviceSize, transform); }
};

class WaylandPort final : public PlatformPort {
public:
    // Thrown when no compositor can be reached or it lacks what every client needs.
    struct Unavailable : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // Connects to the compositor WAYLAND_DISPLAY names and learns its outputs.
    // `otherDisplayHasWindow`, if given, finds windows of a class on the X display of the
    // same session, so that the instance guard holds across both protocols.
    WaylandPort(std::filesystem::path profileDirectory,
                std::function<bool(std::string_view)> otherDisplayHasWindow = {});
    ~WaylandPort() override;
    WaylandPort(const WaylandPort&) = delete;
    WaylandPort& operator=(const WaylandPort&) = delete;

    // True in a Wayland session: WAYLAND_DISPLAY names a compositor that accepts a
    // connection, and QT_QPA_PLATFORM does not ask for X11 (xcb), as Qt decides.
    static bool SessionChosen();

    // --- PlatformPort ----------------------------------------------------------------
    std::string ModuleFileName() override;
    bool WindowOfClassExists(std::string_view className) override;
    int ScreenWidth() override { return ScreenSize(0).width; }
    int ScreenHeight() override { return ScreenSize(0).height; }
    void CaptureScreen(TBitmap& dest) override { CaptureScreenOf(0, dest); }
    int ScreenCount() override { return static_cast<int>(screens_.size()); }
    TScreenSize ScreenSize(int screen) override;
    void CaptureScreenOf(int screen, TBitmap& dest) override;
    int ShowCursor(bool show) override { return cursorCount_ += show ? 1 : -1; }
    std::uint32_t TickCount() override;
    bool WaitForTickOrEvent(std::uint32_t from, std::uint32_t milliseconds) override;
    std::unique_ptr<BitmapMemory> CreateBitmapMemory(int width, int height) override;
    std::unique_ptr<PlatformWindow> CreateFormWindow(const TFormDesign& design,
                                                     WindowEvents& events) override;
    void DispatchPendingEvents() override;
    void WaitForEvent() override;
    std::string GetProfileString(std::string_view section, std::string_view key,
                                 std::string_view fileName) override;
    bool WriteProfileString(std::string_view section, std::string_view key,
                            std::string_view value, std::string_view fileName) override;
    void ShowMessageBox(PlatformWindow* owner, std::string_view text, std::string_view title,
                        TMessageBoxIcon icon) override;

private:
    friend class SaverWindow;
    friend struct Listeners;

    // The picture of one output from screencopy; false (dest untouched) when the
    // compositor refused or failed it.
    bool CaptureWithScreencopy(Output& output, TBitmap& dest);
    // The picture of one screen from the desktop portal, where there is no screencopy.
    void CaptureThroughPortal(int screen, TBitmap& dest);
    // Reads what the connection has without blocking and dispatches it; a lost
    // connection throws.
    void ReadAndDispatch();
    // Sleeps until input or a signal is waiting, or the deadline (none: forever) passes.
    bool WaitUntil(const timespec* deadline);
    void RoundTrip();
    [[noreturn]] void ConnectionLost();
    void AddOutput(std::uint32_t globalName, std::uint32_t version);
    void RemoveOutput(std::uint32_t globalName);
    void CoverOutput(Output& output);
    void DrawFrame(Output& output, const TBitmap* bitmap);
    void SetUpKeyboard();
    void SetUpPointer();
    void ReleaseKeyboard();
    void ReleasePointer();
    TShiftState Modifiers() const;

    std::function<bool(std::string_view)> otherDisplayHasWindow_;
    ProfileStore profiles_;
    posix::CloseSignals closeSignals_;
    int cursorCount_ = 0;

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    // Buffers and captures report here, so that their events never wake the frame wait.
    wl_event_queue* housekeeping_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    wl_seat* seat_ = nullptr;
    xdg_wm_base* wmBase_ = nullptr;
    zxdg_output_manager_v1* xdgOutputManager_ = nullptr;
    zwlr_layer_shell_v1* layerShell_ = nullptr;
    zwlr_screencopy_manager_v1* screencopy_ = nullptr;
    std::uint32_t screencopyVersion_ = 0;
    std::optional<portal::OutputPictures> portalPictures_;  // every screen's, once taken

    std::vector<std::unique_ptr<Output>> outputs_;
    std::vector<Output*> screens_;  // the outputs there were at the start, screen 0 first

    wl_keyboard* keyboard_ = nullptr;
    wl_pointer* pointer_ = nullptr;
    xkb_context* xkbContext_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* xkbState_ = nullptr;
    std::optional<TPoint> pointerAt_;  // device pixels on the surface it is over
    Output* pointerOutput_ = nullptr;

    wl_shm* shmForCapture_ = nullptr;  // wl_shm on the housekeeping queue
    SaverWindow* window_ = nullptr;
};

}  // namespace nuvo::wayland
