/*
 * Connects to the Wayland compositor and serves as the program's platform port. The registry
 * listener binds the globals, and each output is tracked in an Output that its own listeners fill
 * in. While the SaverWindow exists it registers itself in window_, and the seat listeners
 * translate keyboard and pointer events into its WindowEvents. Showing it covers every output with
 * a layer-shell overlay or a fullscreen toplevel, and DrawFrame fills them through at most two
 * shared-memory buffers each. Screen captures and buffer releases run on a separate housekeeping
 * queue, so WaitUntil can dispatch them without waking the program, which sleeps on the display
 * descriptor and the close-signal descriptor.
 */
#include "platform/wayland/wayland_port.h"

#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/portal/screenshot_portal.h"
#include "platform/posix/descriptor_wait.h"
#include "platform/posix/monotonic_clock.h"
#include "platform/posix/page_memory.h"
#include "platform/posix/process.h"
#include "platform/wayland/key_map.h"
#include "platform/wayland/window_class_lock.h"
// The generated C header names an argument "namespace", a keyword of C++; clang warns of
// a macro of that name.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wkeyword-macro"
#endif
// Only the argument's name in the header's declarations changes; the #undef restores the keyword
// before any C++ namespace is opened.
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace nuvo::wayland {

// The saver window: our surfaces on every output, and the events of the seat on them.
class SaverWindow final : public SurfaceWindow {
public:
    // Registering in port_.window_ is what lets the listeners deliver input and close requests to
    // this window. WindowOfClassExists checks WindowClassLock::Held, so holding lock_ for the
    // window's life is what makes the class count as present.
    SaverWindow(WaylandPort& port, const TFormDesign& design, WindowEvents& events)
        : port_(port), events_(events), lock_(design.className) {
        port_.window_ = this;
    }
    // Every output's surface is dropped, removed ones included, since DropSurface skips null
    // objects. Clearing window_ stops the listeners from reaching this window, and the flush sends
    // the destroy requests.
    ~SaverWindow() override {
        for (const auto& output : port_.outputs_) DropSurface(*output);
        port_.window_ = nullptr;
        wl_display_flush(port_.display_);
    }

    WindowEvents& Events() { return events_; }
    bool Shown() const { return shown_; }

    void SetBounds(TRect) override {}
    // shown_ is set first so that AddOutput also covers outputs that arrive later; removed outputs
    // have no wl_output left to cover.
    void Show() override {
        shown_ = true;
        for (const auto& output : port_.outputs_) {
            if (!output->removed) port_.CoverOutput(*output);
        }
        wl_display_flush(port_.display_);
    }
    void Present(TRect, const TBitmap& bitmap) override { PresentOnScreen(0, bitmap); }
    // screens_ is fixed at construction and keeps removed outputs, so an index stays valid but a
    // removed output is not drawn.
    void PresentOnScreen(int screen, const TBitmap& bitmap) override {
        if (screen < 0 || screen >= static_cast<int>(port_.screens_.size())) return;
        Output& output = *port_.screens_[static_cast<std::size_t>(screen)];
        if (!output.removed) port_.DrawFrame(output, &bitmap);
    }
    // No position is reported; the pointer reaches the window only through MouseMove and
    // MouseDown.
    std::optional<TPoint> CursorPosition() override { return std::nullopt; }
    std::unique_ptr<BitmapMemory> CreateDisplayBitmapMemory(int width, int height) override {
        return port_.CreateBitmapMemory(width, height);
    }
    void ShowMessageBox(std::string_view text, std::string_view title, TMessageBoxIcon icon) override {
        port_.ShowMessageBox(text, title, icon);
    }

    // The role objects go before the wl_surface, and the toplevel before its xdg_surface, as
    // xdg-shell requires. Resetting configured makes a later CoverOutput wait for a new configure
    // before drawing, and clearing buffers destroys their wl_buffers and mappings.
    static void DropSurface(Output& output) {
        if (output.layerSurface != nullptr) zwlr_layer_surface_v1_destroy(output.layerSurface);
        if (output.toplevel != nullptr) xdg_toplevel_destroy(output.toplevel);
        if (output.xdgSurface != nullptr) xdg_surface_destroy(output.xdgSurface);
        if (output.surface != nullptr) wl_surface_destroy(output.surface);
        output.layerSurface = nullptr;
        output.toplevel = nullptr;
        output.xdgSurface = nullptr;
        output.surface = nullptr;
        output.configured = false;
        output.buffers.clear();
    }

private:
    WaylandPort& port_;
    WindowEvents& events_;
    WindowClassLock lock_;
    bool shown_ = false;
};

// The listeners: plain functions that record what the compositor says, and translate the
// seat's events into the saver window's words.
struct Listeners {
    // --- registry --------------------------------------------------------------------
    static void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version) {
        auto& port = *static_cast<WaylandPort*>(data);
        // The version is capped at the one this code handles, so a newer compositor does not send
        // events these listeners lack.
        const auto bind = [&](const wl_interface* wanted, std::uint32_t most) {
            return wl_registry_bind(registry, name, wanted, std::min(version, most));
        };
        const std::string_view which = interface;
        if (which == wl_compositor_interface.name) {
            port.compositor_ = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
        } else if (which == wl_shm_interface.name) {
            port.shm_ = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
        } else if (which == wl_seat_interface.name && port.seat_ == nullptr) {
            port.seat_ = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
            wl_seat_add_listener(port.seat_, &kSeat, &port);
        } else if (which == wl_output_interface.name) {
            port.AddOutput(name, version);
        } else if (which == xdg_wm_base_interface.name) {
            port.wmBase_ = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 1));
            xdg_wm_base_add_listener(port.wmBase_, &kWmBase, &port);
        } else if (which == zxdg_output_manager_v1_interface.name) {
            port.xdgOutputManager_ = static_cast<zxdg_output_manager_v1*>(bind(&zxdg_output_manager_v1_interface, 2));
        } else if (which == zwlr_layer_shell_v1_interface.name) {
            port.layerShell_ = static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 1));
        } else if (which == zwlr_screencopy_manager_v1_interface.name) {
            // The version is kept so that CaptureBuffer knows whether a buffer_done event will
            // follow the offers.
            port.screencopyVersion_ = std::min(version, 3u);
            port.screencopy_ = static_cast<zwlr_screencopy_manager_v1*>(bind(&zwlr_screencopy_manager_v1_interface, 3));
        }
    }
    static void GlobalRemove(void* data, wl_registry*, std::uint32_t name) {
        // Every removed global arrives here; RemoveOutput ignores names that are not outputs.
        static_cast<WaylandPort*>(data)->RemoveOutput(name);
    }
    static constexpr wl_registry_listener kRegistry{Global, GlobalRemove};

    // xdg_wm_base requires each ping to be answered, or the client counts as unresponsive.
    static void Ping(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }
    static constexpr xdg_wm_base_listener kWmBase{Ping};

    // --- outputs ---------------------------------------------------------------------
    static void Geometry(void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t,
                         std::int32_t, const char*, const char*, std::int32_t transform) {
        auto& output = *static_cast<Output*>(data);
        // The mask keeps the value within the eight OutputTransform values.
        output.transform = static_cast<OutputTransform>(transform & 7);
        // Once an xdg_output exists, its logical position takes precedence over the geometry's.
        if (output.xdgOutput == nullptr) output.logicalPosition = {x, y};
    }
    static void Mode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
                     std::int32_t) {
        // Only the current mode sets the size; other listed modes are ignored.
        if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) static_cast<Output*>(data)->deviceSize = {width, height};
    }
    static void OutputDone(void*, wl_output*) {}
    static void Scale(void* data, wl_output*, std::int32_t factor) {
        // A scale of at least 1 keeps the divisions in CaptureThroughPortal and the modulo in
        // DrawFrame away from zero.
        static_cast<Output*>(data)->scale = std::max(factor, 1);
    }
    // wl_output and xdg_output both report a name, and whichever comes last is kept.
    static void OutputName(void* data, wl_output*, const char* name) { static_cast<Output*>(data)->name = name; }
    static void Description(void*, wl_output*, const char*) {}
    static constexpr wl_output_listener kOutput{Geometry, Mode, OutputDone, Scale, OutputName, Description};

    static void LogicalPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
        static_cast<Output*>(data)->logicalPosition = {x, y};
    }
    static void LogicalSize(void*, zxdg_output_v1*, std::int32_t, std::int32_t) {}
    static void XdgOutputDone(void*, zxdg_output_v1*) {}
    static void XdgOutputName(void* data, zxdg_output_v1*, const char* name) {
        static_cast<Output*>(data)->name = name;
    }
    static void XdgDescription(void*, zxdg_output_v1*, const char*) {}
    static constexpr zxdg_output_v1_listener kXdgOutput{LogicalPosition, LogicalSize, XdgOutputDone,
                                                        XdgOutputName, XdgDescription};

    // --- our surfaces ------------------------------------------------------------------
    static void LayerConfigure(void* data, zwlr_layer_surface_v1* surface, std::uint32_t serial,
                               std::uint32_t width, std::uint32_t height) {
        auto& output = *static_cast<Output*>(data);
        // The configure is acknowledged before the first frame is drawn for it in Configured.
        zwlr_layer_surface_v1_ack_configure(surface, serial);
        output.configuredSize = {static_cast<int>(width), static_cast<int>(height)};
        Configured(output);
    }
    // The output went, or the compositor will not show us there: that surface goes, the
    // others stay.
    static void LayerClosed(void* data, zwlr_layer_surface_v1*) { SaverWindow::DropSurface(*static_cast<Output*>(data)); }
    static constexpr zwlr_layer_surface_v1_listener kLayerSurface{LayerConfigure, LayerClosed};

    static void XdgSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
        // By the time xdg_surface.configure arrives, ToplevelConfigure has already stored the
        // size.
        xdg_surface_ack_configure(surface, serial);
        Configured(*static_cast<Output*>(data));
    }
    static constexpr xdg_surface_listener kXdgSurface{XdgSurfaceConfigure};
    static void ToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*) {
        // A size of 0×0 leaves the choice to the client; DrawFrame then falls back to the seen
        // size.
        static_cast<Output*>(data)->configuredSize = {width, height};
    }
    static void ToplevelClose(void* data, xdg_toplevel*) {
        // The request is passed on only while a window exists.
        if (SaverWindow* window = static_cast<Output*>(data)->port->window_) window->Events().CloseRequested();
    }
    static constexpr xdg_toplevel_listener kToplevel{ToplevelConfigure, ToplevelClose};

    // Until the first frame comes, a surface shows black, the colour frames clear to.
    static void Configured(Output& output) {
        // Only the first configure draws; later ones keep whatever frame is shown.
        const bool first = !output.configured;
        output.configured = true;
        if (first) output.port->DrawFrame(output, nullptr);
    }

    // --- the seat ----------------------------------------------------------------------
    static void Capabilities(void* data, wl_seat*, std::uint32_t capabilities) {
        // The data pointer is the port, as given in Global.
        auto& port = *static_cast<WaylandPort*>(data);
        // A keyboard or pointer that goes (a virtual device ending) leaves its objects
        // inert: the next one that comes needs new ones.
        const bool keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
        // Input objects are created or released as the seat's capabilities change, and each at
        // most once.
        if (keyboard && port.keyboard_ == nullptr) port.SetUpKeyboard();
        if (!keyboard && port.keyboard_ != nullptr) port.ReleaseKeyboard();
        const bool pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
        if (pointer && port.pointer_ == nullptr) port.SetUpPointer();
        if (!pointer && port.pointer_ != nullptr) port.ReleasePointer();
    }
    static void SeatName(void*, wl_seat*, const char*) {}
    static constexpr wl_seat_listener kSeat{Capabilities, SeatName};

    static void Keymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t descriptor, std::uint32_t size) {
        auto& port = *static_cast<WaylandPort*>(data);
        if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
            // The keymap is read through a private read-only mapping, and strnlen stops at the
            // text's terminating NUL within size bytes.
            void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
            if (text != MAP_FAILED) {
                xkb_keymap* keymap = xkb_keymap_new_from_buffer(port.xkbContext_, static_cast<const char*>(text),
                                                                strnlen(static_cast<const char*>(text), size),
                                                                XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
                munmap(text, size);
                // The old keymap and state are replaced only when the new keymap compiles. The new
                // state starts with no modifiers until the next Modifiers event.
                if (keymap != nullptr) {
                    xkb_state_unref(port.xkbState_);
                    xkb_keymap_unref(port.keymap_);
                    port.keymap_ = keymap;
                    port.xkbState_ = xkb_state_new(keymap);
                }
            }
        }
        // The descriptor is closed on every path, whether or not the format is known or the
        // mapping fails.
        close(descriptor);
    }
    // Keys already down when our surface gets the keyboard were pressed before: no input.
    static void KeyboardEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
    static void KeyboardLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
    static void Key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state) {
        auto& port = *static_cast<WaylandPort*>(data);
        // Keys that arrive before the first keymap, or while no window exists, are dropped.
        if (port.window_ == nullptr || port.keymap_ == nullptr) return;
        // Wayland sends evdev codes, and xkb keycodes are those plus 8.
        const TKeyCode code = VirtualKeyFor(port.keymap_, key + 8);
        const TShiftState shift = port.Modifiers();
        // Only presses and releases: a repeat (a held key) is no new input.
        if (state == WL_KEYBOARD_KEY_STATE_PRESSED) {
            port.window_->Events().KeyDown(code, shift);
        } else if (state == WL_KEYBOARD_KEY_STATE_RELEASED) {
            port.window_->Events().KeyUp(code, shift);
        }
    }
    static void Modifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
                          std::uint32_t locked, std::uint32_t group) {
        auto& port = *static_cast<WaylandPort*>(data);
        // Latched and locked layouts are given as 0; only the group is passed as the locked
        // layout.
        if (port.xkbState_ != nullptr) xkb_state_update_mask(port.xkbState_, depressed, latched, locked, 0, 0, group);
    }
    static void RepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
    static constexpr wl_keyboard_listener kKeyboard{Keymap, KeyboardEnter, KeyboardLeave, Key, Modifiers, RepeatInfo};

    // Positions in device pixels of the surface: surface coordinates times the scale.
    static TPoint DevicePoint(const Output* output, wl_fixed_t x, wl_fixed_t y) {
        // For example, at scale 2 a surface x of 10.5 gives device x 21. The value is truncated
        // toward zero, and an unknown surface counts as scale 1.
        const int scale = output != nullptr ? output->scale : 1;
        return {static_cast<int>(wl_fixed_to_double(x) * scale), static_cast<int>(wl_fixed_to_double(y) * scale)};
    }
    // The pointer arriving over our surface is no move of the mouse; the arrow goes.
    static void PointerEnter(void* data, wl_pointer* pointer, std::uint32_t serial, wl_surface* surface,
                             wl_fixed_t x, wl_fixed_t y) {
        auto& port = *static_cast<WaylandPort*>(data);
        // A null cursor surface hides the arrow over our surfaces.
        wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
        port.pointerOutput_ = nullptr;
        for (const auto& output : port.outputs_) {
            if (output->surface == surface) port.pointerOutput_ = output.get();
        }
        // Recording the entry point means a Motion to the same point is not taken for a move.
        port.pointerAt_ = DevicePoint(port.pointerOutput_, x, y);
    }
    static void PointerLeave(void* data, wl_pointer*, std::uint32_t, wl_surface*) {
        // pointerAt_ is kept, so a Button after a leave reports the last known point.
        static_cast<WaylandPort*>(data)->pointerOutput_ = nullptr;
    }
    static void Motion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
        auto& port = *static_cast<WaylandPort*>(data);
        // For example, at scale 2, entering at (100,100) and then moving to (100.2,100) gives
        // (200,200) both times, so no move is reported.
        const TPoint at = DevicePoint(port.pointerOutput_, x, y);
        if (port.pointerAt_ == at) return;  // where it entered: it has not moved
        port.pointerAt_ = at;
        if (port.window_ != nullptr) port.window_->Events().MouseMove(at.x, at.y, port.Modifiers());
    }
    static void Button(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
                       std::uint32_t state) {
        auto& port = *static_cast<WaylandPort*>(data);
        // Only presses are reported; releases are ignored.
        if (port.window_ == nullptr || state != WL_POINTER_BUTTON_STATE_PRESSED) return;
        const TMouseButton which = button == BTN_LEFT    ? TMouseButton::mbLeft
                                   : button == BTN_RIGHT  ? TMouseButton::mbRight
                                   : button == BTN_MIDDLE ? TMouseButton::mbMiddle
                                                          : TMouseButton::mbOther;
        // A press before any enter, or after ReleasePointer, reports (0,0).
        const TPoint at = port.pointerAt_.value_or(TPoint{});
        port.window_->Events().MouseDown(which, at.x, at.y, port.Modifiers());
    }
    static void Axis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
    static void PointerFrame(void*, wl_pointer*) {}
    static void AxisSource(void*, wl_pointer*, std::uint32_t) {}
    static void AxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
    static void AxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
    static constexpr wl_pointer_listener kPointer{PointerEnter, PointerLeave, Motion, Button, Axis,
                                                  PointerFrame, AxisSource, AxisStop, AxisDiscrete};

    // --- screencopy ----------------------------------------------------------------------
    struct Capture {
        // The offered formats pile up, while size and stride take the last offer's values.
        std::vector<std::uint32_t> formats;
        PixelSize size;
        int stride = 0;
        bool offersDone = false;
        bool yInverted = false;
        bool ready = false;
        bool failed = false;
        // The version starts at 1 and is overwritten by CaptureWithScreencopy before any event
        // arrives.
        std::uint32_t version = 1;
    };
    static void CaptureBuffer(void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width,
                              std::uint32_t height, std::uint32_t stride) {
        auto& capture = *static_cast<Capture*>(data);
        capture.formats.push_back(format);
        capture.size = {static_cast<int>(width), static_cast<int>(height)};
        capture.stride = static_cast<int>(stride);
        // Before version 3 the one offer is all there is.
        if (capture.version < 3) capture.offersDone = true;
    }
    static void CaptureFlags(void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
        static_cast<Capture*>(data)->yInverted = (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
    }
    static void CaptureReady(void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {
        static_cast<Capture*>(data)->ready = true;
    }
    static void CaptureFailed(void* data, zwlr_screencopy_frame_v1*) { static_cast<Capture*>(data)->failed = true; }
    static void CaptureDamage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t,
                              std::uint32_t) {}
    static void CaptureDmabuf(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {}
    static void CaptureBufferDone(void* data, zwlr_screencopy_frame_v1*) {
        static_cast<Capture*>(data)->offersDone = true;
    }
    static constexpr zwlr_screencopy_frame_v1_listener kCapture{CaptureBuffer, CaptureFlags,  CaptureReady,
                                                                CaptureFailed, CaptureDamage, CaptureDmabuf,
                                                                CaptureBufferDone};
};

// --- connection ------------------------------------------------------------------------------

bool WaylandPort::SessionChosen() {
    // All three tests must pass: WAYLAND_DISPLAY is non-empty, QT_QPA_PLATFORM does not ask for
    // xcb, and a test connection succeeds. The test connection is closed at once.
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (name == nullptr || name[0] == '\0') return false;
    const char* qtPlatform = std::getenv("QT_QPA_PLATFORM");
    if (qtPlatform != nullptr && std::string_view(qtPlatform).starts_with("xcb")) return false;
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) return false;
    wl_display_disconnect(display);
    return true;
}

WaylandPort::WaylandPort(std::filesystem::path profileDirectory,
                         std::function<bool(std::string_view)> otherDisplayHasWindow)
    : otherDisplayHasWindow_(std::move(otherDisplayHasWindow)), profiles_(std::move(profileDirectory)) {
    // wl_display_connect(nullptr) connects to the display that WAYLAND_DISPLAY names.
    display_ = wl_display_connect(nullptr);
    if (display_ == nullptr) throw Unavailable("cannot connect to the Wayland compositor");
    housekeeping_ = wl_display_create_queue(display_);
    xkbContext_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &Listeners::kRegistry, this);
    // The first round trip delivers the globals, and Global binds them. Outputs are bound at this
    // point, but their events have not yet arrived.
    RoundTrip();
    if (compositor_ == nullptr || shm_ == nullptr)
        throw Unavailable("the Wayland compositor offers no wl_compositor or wl_shm");
    if (xdgOutputManager_ != nullptr) {
        // Outputs announced before the manager have no xdg_output yet.
        for (const auto& output : outputs_) {
            if (output->xdgOutput != nullptr) continue;
            output->xdgOutput = zxdg_output_manager_v1_get_xdg_output(xdgOutputManager_, output->output);
            zxdg_output_v1_add_listener(output->xdgOutput, &Listeners::kXdgOutput, output.get());
        }
    }
    // screens_ is filled only here, so outputs announced later are in outputs_ but not in
    // screens_.
    RoundTrip();  // every output's mode, scale, transform and name
    for (const auto& output : outputs_) screens_.push_back(output.get());
    if (screens_.empty()) throw Unavailable("the Wayland compositor has no output");
    // Buffers made through this wrapper send their release events to the housekeeping queue, so a
    // release does not wake WaitUntil.
    shmForCapture_ = static_cast<wl_shm*>(wl_proxy_create_wrapper(shm_));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(shmForCapture_), housekeeping_);
}

// Input objects, xkb objects and outputs go first, then the globals, the registry, and finally the
// display. The flush sends the destroy requests before the queue is destroyed and the connection
// closed.
WaylandPort::~WaylandPort() {
    if (shmForCapture_ != nullptr) wl_proxy_wrapper_destroy(shmForCapture_);
    if (keyboard_ != nullptr) ReleaseKeyboard();
    if (pointer_ != nullptr) ReleasePointer();
    xkb_state_unref(xkbState_);
    xkb_keymap_unref(keymap_);
    xkb_context_unref(xkbContext_);
    for (const auto& output : outputs_) {
        if (output->xdgOutput != nullptr) zxdg_output_v1_destroy(output->xdgOutput);
        if (output->output != nullptr) wl_output_destroy(output->output);
    }
    if (screencopy_ != nullptr) zwlr_screencopy_manager_v1_destroy(screencopy_);
    // The layer shell's destroy request exists from version 3; before it, the proxy only
    // goes on our side.
    if (layerShell_ != nullptr) {
        if (zwlr_layer_shell_v1_get_version(layerShell_) >= ZWLR_LAYER_SHELL_V1_DESTROY_SINCE_VERSION)
            zwlr_layer_shell_v1_destroy(layerShell_);
        else
            wl_proxy_destroy(reinterpret_cast<wl_proxy*>(layerShell_));
    }
    if (xdgOutputManager_ != nullptr) zxdg_output_manager_v1_destroy(xdgOutputManager_);
    if (wmBase_ != nullptr) xdg_wm_base_destroy(wmBase_);
    if (seat_ != nullptr) wl_seat_destroy(seat_);
    if (shm_ != nullptr) wl_shm_destroy(shm_);
    if (compositor_ != nullptr) wl_compositor_destroy(compositor_);
    if (registry_ != nullptr) wl_registry_destroy(registry_);
    if (display_ != nullptr) {
        wl_display_flush(display_);
        wl_event_queue_destroy(housekeeping_);
        wl_display_disconnect(display_);
    }
}

void WaylandPort::RoundTrip() {
    // A failed round trip throws, through ConnectionLost, out of whichever call is running.
    if (wl_display_roundtrip(display_) < 0) ConnectionLost();
}

void WaylandPort::ConnectionLost() { throw std::runtime_error("the Wayland compositor has gone away"); }

void WaylandPort::AddOutput(std::uint32_t globalName, std::uint32_t version) {
    auto output = std::make_unique<Output>();
    output->port = this;
    output->globalName = globalName;
    // The name is a placeholder until a name event replaces it.
    output->name = "output " + std::to_string(globalName);
    output->output = static_cast<wl_output*>(
        wl_registry_bind(registry_, globalName, &wl_output_interface, std::min(version, 4u)));
    wl_output_add_listener(output->output, &Listeners::kOutput, output.get());
    // If the manager is not bound yet, the constructor adds the xdg_output later.
    if (xdgOutputManager_ != nullptr) {
        output->xdgOutput = zxdg_output_manager_v1_get_xdg_output(xdgOutputManager_, output->output);
        zxdg_output_v1_add_listener(output->xdgOutput, &Listeners::kXdgOutput, output.get());
    }
    Output& added = *output;
    outputs_.push_back(std::move(output));
    // An output that comes while the saver shows is covered in black.
    if (window_ != nullptr && window_->Shown()) CoverOutput(added);
}

// The Output is marked removed but kept, because screens_ and pointerOutput_ hold raw pointers to
// it. The removed check makes a second removal of the same name do nothing.
void WaylandPort::RemoveOutput(std::uint32_t globalName) {
    for (const auto& output : outputs_) {
        if (output->globalName != globalName || output->removed) continue;
        output->removed = true;
        if (pointerOutput_ == output.get()) pointerOutput_ = nullptr;
        SaverWindow::DropSurface(*output);
        if (output->xdgOutput != nullptr) zxdg_output_v1_destroy(output->xdgOutput);
        wl_output_destroy(output->output);
        output->xdgOutput = nullptr;
        output->output = nullptr;
    }
}

// --- screens and capture -----------------------------------------------------------------------

TScreenSize WaylandPort::ScreenSize(int screen) {
    // An out-of-range index gives a zero size; the size is in seen orientation, so a quarter turn
    // swaps width and height.
    if (screen < 0 || screen >= NumberOfScreens()) return {};
    const PixelSize seen = screens_[static_cast<std::size_t>(screen)]->SeenSize();
    return {seen.width, seen.height};
}

// Screencopy where the compositor offers it; the picture stays black otherwise, and the
// user learns why from one line on stderr.
void WaylandPort::CaptureScreenOf(int screen, TBitmap& dest) {
    if (screen < 0 || screen >= NumberOfScreens()) return;
    Output& output = *screens_[static_cast<std::size_t>(screen)];
    // Without screencopy the portal is tried; a screencopy failure only prints a line and leaves
    // dest untouched.
    if (screencopy_ == nullptr) {
        CaptureThroughPortal(screen, dest);
        return;
    }
    if (!CaptureWithScreencopy(output, dest)) {
        std::fprintf(stderr, "nuvo_k48: the capture of output %s failed: its picture is black\n", output.name.c_str());
    }
}

// The portal gives one picture of the whole desktop: taken with the first capture, before
// anything of ours is shown, and cut for every output.
void WaylandPort::CaptureThroughPortal(int screen, TBitmap& dest) {
    // The first call captures every output at once and keeps the result, failure included, so
    // later calls reuse it.
    if (!portalPictures_) {
        std::vector<portal::OutputArea> areas;
        for (const Output* output : screens_) {
            const PixelSize seen = output->SeenSize();
            // The logical area is the logical position plus the seen size divided by the scale:
            // 3840×2160 at scale 2 gives 1920×1080.
            areas.push_back({output->name,
                             {output->logicalPosition.x, output->logicalPosition.y, seen.width / output->scale,
                              seen.height / output->scale},
                             output->scale});
        }
        portalPictures_ = portal::CaptureOutputs(areas);
        if (!portalPictures_->failure.empty())
            std::fprintf(stderr, "nuvo_k48: %s: the picture is black\n", portalPictures_->failure.c_str());
    }
    const portal::Picture& picture = portalPictures_->pictures[static_cast<std::size_t>(screen)];
    // Only the overlap of picture and dest is copied; each row of the picture is picture.width
    // pixels long.
    const int width = std::min(picture.width, dest.Width());
    for (int y = 0; y < std::min(picture.height, dest.Height()); ++y) {
        const std::uint32_t* row = picture.pixels.data() + static_cast<std::ptrdiff_t>(y) * picture.width;
        std::copy(row, row + width, dest.Row(y));
    }
}

bool WaylandPort::CaptureWithScreencopy(Output& output, TBitmap& dest) {
    if (output.output == nullptr) return false;
    // A frame created through a wrapper is given the wrapper's queue, so the frame's events go to
    // the housekeeping queue. The wrapper can go as soon as the frame exists.
    auto* manager = static_cast<zwlr_screencopy_manager_v1*>(wl_proxy_create_wrapper(screencopy_));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(manager), housekeeping_);
    // The 0 is overlay_cursor, which leaves the cursor out of the capture.
    zwlr_screencopy_frame_v1* frame = zwlr_screencopy_manager_v1_capture_output(manager, 0, output.output);
    wl_proxy_wrapper_destroy(manager);
    Listeners::Capture capture;
    capture.version = screencopyVersion_;
    // The listener points at a local Capture, so the frame is destroyed on every path before this
    // function returns.
    zwlr_screencopy_frame_v1_add_listener(frame, &Listeners::kCapture, &capture);
    // Only the housekeeping queue is dispatched here, so input events stay queued for the program.
    // A failure ends every wait.
    const auto waitFor = [&](const bool& flag) {
        while (!flag && !capture.failed) {
            if (wl_display_dispatch_queue(display_, housekeeping_) < 0) {
                zwlr_screencopy_frame_v1_destroy(frame);
                ConnectionLost();
            }
        }
    };
    waitFor(capture.offersDone);
    std::unique_ptr<ShmBuffer> buffer;
    const std::optional<ShmFormat> format = ChooseCaptureFormat(capture.formats);
    // No buffer is made when the capture failed, when none of the wanted formats is offered, or
    // when shared memory cannot be had.
    if (!capture.failed && format) buffer = ShmBuffer::Create(shmForCapture_, capture.size, capture.stride, *format);
    if (buffer) {
        zwlr_screencopy_frame_v1_copy(frame, buffer->Buffer());
        waitFor(capture.ready);
    }
    zwlr_screencopy_frame_v1_destroy(frame);
    // The function returns false in each case where no complete copy arrived.
    if (!buffer || !capture.ready) return false;
    TurnToSeen({buffer->Data(), buffer->Size(), buffer->Stride(), *format, capture.yInverted}, output.transform,
               dest);
    return true;
}

// --- our surfaces --------------------------------------------------------------------------------

void WaylandPort::CoverOutput(Output& output) {
    // Calling this again on a covered output, or on a removed one, does nothing.
    if (output.surface != nullptr || output.output == nullptr) return;
    if (layerShell_ == nullptr && wmBase_ == nullptr) {
        std::fprintf(stderr, "nuvo_k48: the compositor offers neither a layer shell nor xdg-shell: output %s is not covered\n",
                     output.name.c_str());
        return;
    }
    output.surface = wl_compositor_create_surface(compositor_);
    if (layerShell_ != nullptr) {
        // The layer surface sits in the overlay layer, anchored to all four edges, so it spans the
        // whole output.
        output.layerSurface = zwlr_layer_shell_v1_get_layer_surface(
            layerShell_, output.surface, output.output, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "nuvo_k48");
        zwlr_layer_surface_v1_set_anchor(output.layerSurface, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                                  ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                                  ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                                  ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        // An exclusive zone of -1 keeps the surface from being moved by other surfaces' exclusive
        // zones.
        zwlr_layer_surface_v1_set_exclusive_zone(output.layerSurface, -1);
        zwlr_layer_surface_v1_set_keyboard_interactivity(output.layerSurface, 1);  // exclusive
        zwlr_layer_surface_v1_add_listener(output.layerSurface, &Listeners::kLayerSurface, &output);
    } else {
        // Without a layer shell: a fullscreen window on that output.
        output.xdgSurface = xdg_wm_base_get_xdg_surface(wmBase_, output.surface);
        xdg_surface_add_listener(output.xdgSurface, &Listeners::kXdgSurface, &output);
        output.toplevel = xdg_surface_get_toplevel(output.xdgSurface);
        xdg_toplevel_add_listener(output.toplevel, &Listeners::kToplevel, &output);
        xdg_toplevel_set_title(output.toplevel, "nuvo_k48");
        xdg_toplevel_set_app_id(output.toplevel, "nuvo_k48");
        xdg_toplevel_set_fullscreen(output.toplevel, output.output);
    }
    // This first commit carries no buffer and asks for a configure; drawing waits until
    // Configured.
    wl_surface_commit(output.surface);
}

// Shows the bitmap (null: black) on the output's surface, 1:1 in device pixels.
void WaylandPort::DrawFrame(Output& output, const TBitmap* bitmap) {
    if (output.surface == nullptr || !output.configured) return;
    // The size comes from the bitmap if one is given, else from a toplevel's configured size times
    // the scale, else from the seen size. For example, a toplevel configured at 1920×1080 with
    // scale 2 gives 3840×2160.
    PixelSize size = output.SeenSize();
    if (bitmap != nullptr) {
        size = {bitmap->Width(), bitmap->Height()};
    } else if (output.toplevel != nullptr && output.configuredSize.width > 0 && output.configuredSize.height > 0) {
        size = {output.configuredSize.width * output.scale, output.configuredSize.height * output.scale};
    }
    if (size.width <= 0 || size.height <= 0) return;
    ShmBuffer* target = nullptr;
    // An idle buffer of the right size is reused.
    for (const auto& buffer : output.buffers) {
        if (!buffer->Busy() && buffer->Size() == size) target = buffer.get();
    }
    if (target == nullptr) {
        // Idle buffers of the wrong size are dropped, so each output holds at most two buffers.
        std::erase_if(output.buffers, [&](const auto& buffer) { return !buffer->Busy(); });
        // The compositor still reads both: this frame is left out on this output.
        if (output.buffers.size() >= 2) return;
        auto created = ShmBuffer::Create(shmForCapture_, size, size.width * 4, ShmFormat::Xrgb8888);
        if (!created) return;
        target = created.get();
        output.buffers.push_back(std::move(created));
    }
    // The bitmap's rows are copied as width × 4 bytes each, matching the Xrgb8888 buffer.
    const std::size_t rowBytes = static_cast<std::size_t>(size.width) * 4;
    for (int y = 0; y < size.height; ++y) {
        std::uint8_t* row = target->Data() + static_cast<std::ptrdiff_t>(y) * target->Stride();
        if (bitmap != nullptr) {
            std::memcpy(row, bitmap->Row(y), rowBytes);
        } else {
            std::memset(row, 0, rowBytes);
        }
    }
    // A buffer whose size the scale does not divide would be refused: show it unscaled.
    const int scale = size.width % output.scale == 0 && size.height % output.scale == 0 ? output.scale : 1;
    wl_surface_set_buffer_scale(output.surface, scale);
    wl_surface_set_buffer_transform(output.surface, WL_OUTPUT_TRANSFORM_NORMAL);
    wl_surface_attach(output.surface, target->Buffer(), 0, 0);
    if (wl_surface_get_version(output.surface) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
        // The damage covers the whole buffer, and the compositor clips it to the buffer's size.
        wl_surface_damage_buffer(output.surface, 0, 0, INT32_MAX, INT32_MAX);
    } else {
        wl_surface_damage(output.surface, 0, 0, INT32_MAX, INT32_MAX);
    }
    wl_surface_commit(output.surface);
    // The buffer stays busy until the compositor's release event, handled on the housekeeping
    // queue, clears it.
    target->MarkBusy();
    wl_display_flush(display_);
}

// --- the seat --------------------------------------------------------------------------------------

void WaylandPort::SetUpKeyboard() {
    keyboard_ = wl_seat_get_keyboard(seat_);
    wl_keyboard_add_listener(keyboard_, &Listeners::kKeyboard, this);
}

void WaylandPort::ReleaseKeyboard() {
    // The release request exists from that version on; before it, the proxy is only destroyed on
    // the client side. The keymap and xkb state are kept.
    if (wl_keyboard_get_version(keyboard_) >= WL_KEYBOARD_RELEASE_SINCE_VERSION) {
        wl_keyboard_release(keyboard_);
    } else {
        wl_keyboard_destroy(keyboard_);
    }
    keyboard_ = nullptr;
}

void WaylandPort::ReleasePointer() {
    if (wl_pointer_get_version(pointer_) >= WL_POINTER_RELEASE_SINCE_VERSION) {
        wl_pointer_release(pointer_);
    } else {
        wl_pointer_destroy(pointer_);
    }
    pointer_ = nullptr;
    pointerOutput_ = nullptr;
    // The position is forgotten, so the next enter sets a new one and a Button in between reports
    // (0,0).
    pointerAt_.reset();
}

void WaylandPort::SetUpPointer() {
    pointer_ = wl_seat_get_pointer(seat_);
    wl_pointer_add_listener(pointer_, &Listeners::kPointer, this);
}

// The state gives Shift, Ctrl and Alt, in that order, from the effective modifiers; before the
// first keymap it gives no modifiers.
TShiftState WaylandPort::Modifiers() const {
    if (xkbState_ == nullptr) return {};
    const auto active = [&](const char* name) {
        return xkb_state_mod_name_is_active(xkbState_, name, XKB_STATE_MODS_EFFECTIVE) > 0;
    };
    return {active(XKB_MOD_NAME_SHIFT), active(XKB_MOD_NAME_CTRL), active(XKB_MOD_NAME_ALT)};
}

// --- time and events -------------------------------------------------------------------------------

std::uint32_t WaylandPort::TickCount() { return posix::TickCount(); }

bool WaylandPort::WaitForTickOrEvent(std::uint32_t from, std::uint32_t milliseconds) {
    // The result is WaitUntil's: true when events or a close signal are waiting, false once the
    // deadline passes.
    const timespec deadline = posix::DeadlineAfterTick(from, milliseconds);
    return WaitUntil(&deadline);
}

void WaylandPort::WaitForEvent() {
    // Without a deadline WaitUntil only returns true, so this loop ends when an event or a close
    // signal arrives.
    while (!WaitUntil(nullptr)) {
    }
    DispatchPendingEvents();
}

namespace {

bool ReadableNow(int descriptor) {
    pollfd entry{descriptor, POLLIN, 0};
    // A zero timeout asks whether the descriptor is readable without waiting.
    return poll(&entry, 1, 0) > 0;
}

}  // namespace

// What the connection brings is read into the queues without dispatching the program's
// events; buffer releases and captures (the housekeeping queue) are handled here, so only
// input, a close, a signal or a lost compositor end the sleep.
bool WaylandPort::WaitUntil(const timespec* deadline) {
    for (;;) {
        // Housekeeping events, such as buffer releases and capture events, are handled on every
        // pass, so they never end the wait.
        if (wl_display_dispatch_queue_pending(display_, housekeeping_) < 0) ConnectionLost();
        // prepare_read fails when the default queue already holds events; those are the program's
        // to dispatch.
        if (wl_display_prepare_read(display_) != 0) return true;  // events wait already
        // EAGAIN means the socket is full, and the remaining data is sent on a later pass.
        if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display_);
            ConnectionLost();
        }
        const int descriptors[] = {wl_display_get_fd(display_), closeSignals_.ReadDescriptor()};
        timespec until{};
        if (deadline != nullptr) {
            until = *deadline;
        } else {
            // Without a deadline the wait runs in one-hour slices, each followed by a new pass.
            until = posix::MonotonicNow();
            until.tv_sec += 3600;
        }
        if (!posix::WaitForReadable(descriptors, until)) {
            wl_display_cancel_read(display_);
            if (deadline != nullptr) return false;
            continue;
        }
        // The events read may all have gone to the housekeeping queue, so the loop dispatches them
        // and checks the default queue again.
        if (wl_display_read_events(display_) < 0) ConnectionLost();
        if (ReadableNow(closeSignals_.ReadDescriptor())) return true;
    }
}

void WaylandPort::ReadAndDispatch() {
    // Events already queued are dispatched until prepare_read succeeds, since it cannot succeed
    // while the default queue has events.
    while (wl_display_prepare_read(display_) != 0) {
        if (wl_display_dispatch_pending(display_) < 0) ConnectionLost();
    }
    wl_display_flush(display_);
    // Events are read only if the descriptor is readable now, so this call does not block.
    if (ReadableNow(wl_display_get_fd(display_))) {
        if (wl_display_read_events(display_) < 0) ConnectionLost();
    } else {
        wl_display_cancel_read(display_);
    }
    if (wl_display_dispatch_pending(display_) < 0) ConnectionLost();
    if (wl_display_dispatch_queue_pending(display_, housekeeping_) < 0) ConnectionLost();
}

void WaylandPort::DispatchPendingEvents() {
    // A close signal is reported before the events that are waiting.
    if (closeSignals_.TakeArrived() && window_ != nullptr) window_->Events().CloseRequested();
    ReadAndDispatch();
}

// --- the rest of the port ------------------------------------------------------------------------------

std::string WaylandPort::ModuleFileName() { return posix::ModuleFileName(); }

bool WaylandPort::WindowOfClassExists(std::string_view className) {
    // The class counts as present when WindowClassLock reports it held; otherwise the callback, if
    // one was given, decides.
    if (WindowClassLock::Held(className)) return true;
    return otherDisplayHasWindow_ && otherDisplayHasWindow_(className);
}

std::unique_ptr<BitmapMemory> WaylandPort::CreateBitmapMemory(int width, int height) {
    return posix::AllocatePageBitmapMemory(width, height);
}

std::unique_ptr<PlatformWindow> WaylandPort::CreateFormWindow(const TFormDesign& design, WindowEvents& events) {
    // The window registers itself with this port, and the port's listeners use it while it lives.
    return std::make_unique<SaverWindow>(*this, design, events);
}

void WaylandPort::ShowMessageBox(std::string_view text, std::string_view title, TMessageBoxIcon) {
    // The message goes to stderr as "title: text"; the icon is not used.
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(title.size()), title.data(), static_cast<int>(text.size()),
                 text.data());
}

}  // namespace nuvo::wayland
