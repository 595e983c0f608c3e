#include "platform/x11/x11_port.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "platform/posix/descriptor_wait.h"
#include "platform/posix/monotonic_clock.h"
#include "platform/posix/page_memory.h"
#include "platform/posix/process.h"
#include "platform/x11/saver_window.h"
#include "platform/x11/screen_capture.h"
#include "platform/x11/window_class.h"
#include "platform/wayland/window_class_lock.h"

namespace nuvo::x11 {

X11Port::X11Port(XConnection connection, std::filesystem::path profileDirectory, ErrorBoxFunction showErrorBox)
    : connection_(std::move(connection)),
      profiles_(std::move(profileDirectory)),
      showErrorBox_(std::move(showErrorBox)) {
    if (!connection_) throw std::invalid_argument("X11Port needs a connection");
    EndProgramWhenServerIsLost();
    Display* display = connection_.get();
    windowErrors_.emplace(display);
    // A held key repeats as presses alone, as a held key does on Windows.
    XkbSetDetectableAutoRepeat(display, True, nullptr);
    // The root's ConfigureNotify tells a change of the screen's size (xrandr).
    XSelectInput(display, DefaultRootWindow(display), StructureNotifyMask);
    rootSize_ = RootSize(display);
}

X11Port::~X11Port() = default;

std::string X11Port::ModuleFileName() { return posix::ModuleFileName(); }

bool X11Port::WindowOfClassExists(std::string_view className) {
    // In a Wayland session, a saver or dialog on the compositor is found by its lock.
    return wayland::WindowClassLock::Held(className) || x11::WindowOfClassExists(connection_.get(), className);
}

void X11Port::CaptureScreen(TBitmap& dest) {
    Display* display = connection_.get();
    ReadDrawablePixels(display, DefaultRootWindow(display), rootSize_.width, rootSize_.height, dest);
}

int X11Port::ShowCursor(bool show) {
    const bool wasHidden = cursorCount_ < 0;
    cursorCount_ += show ? 1 : -1;
    const bool hidden = cursorCount_ < 0;
    if (hidden != wasHidden) {
        for (SaverWindow* window : windows_) window->SetCursorHidden(hidden);
    }
    return cursorCount_;
}

std::uint32_t X11Port::TickCount() {
    const timespec now = posix::MonotonicNow();
    if (frameLog_ != nullptr) frameLog_->TickRead(now);
    return posix::TickOf(now);
}

bool X11Port::EventsWaiting() { return XEventsQueued(connection_.get(), QueuedAfterFlush) > 0; }

// The tick reaches from + milliseconds at a known instant: one sleep to it, and the frame
// starts on its tick. Events read into Xlib's queue already end it at once; the sleep
// watches only the connection (input, the server's hang-up) and the signal pipe.
bool X11Port::WaitForTickOrEvent(std::uint32_t from, std::uint32_t milliseconds) {
    if (EventsWaiting()) return true;
    const std::array descriptors{ConnectionNumber(connection_.get()), closeSignals_.ReadDescriptor()};
    return posix::WaitForReadable(descriptors, posix::DeadlineAfterTick(from, milliseconds));
}

std::unique_ptr<BitmapMemory> X11Port::CreateBitmapMemory(int width, int height) {
    return posix::AllocatePageBitmapMemory(width, height);
}

// The form's hold on its saver window.
class X11Port::Window final : public SurfaceWindow {
public:
    Window(X11Port& port, std::unique_ptr<SaverWindow> window) : port_(port), window_(std::move(window)) {
        port_.windows_.push_back(window_.get());
    }
    ~Window() override {
        std::erase(port_.windows_, window_.get());
        window_->StopEvents();
    }

    void SetBounds(TRect bounds) override { window_->SetBounds(bounds); }
    void Show() override { window_->Show(); }
    void Present(TRect clientRect, const TBitmap& bitmap) override {
        if (port_.frameLog_ != nullptr) port_.frameLog_->PresentBegins();
        window_->Present(clientRect, bitmap);
        if (port_.frameLog_ != nullptr) port_.frameLog_->PresentEnded();
    }
    std::optional<TPoint> CursorPosition() override { return window_->CursorPosition(); }
    std::unique_ptr<BitmapMemory> CreateDisplayBitmapMemory(int width, int height) override {
        return window_->CreateImageMemory(width, height);
    }
    void ShowMessageBox(std::string_view text, std::string_view title, TMessageBoxIcon icon) override {
        port_.ShowMessageBox(text, title, icon);
    }

private:
    X11Port& port_;
    std::unique_ptr<SaverWindow> window_;
};

std::unique_ptr<PlatformWindow> X11Port::CreateFormWindow(const TFormDesign& design, WindowEvents& events) {
    if (!design.saverSurface) throw std::logic_error("the X11 desktop shows the saver only");
    const std::string instance = std::filesystem::path(ModuleFileName()).filename().string();
    auto saver = std::make_unique<SaverWindow>(connection_.get(), design, events,
                                               instance.empty() ? std::string("nuvo_k48") : instance);
    saver->SetCursorHidden(cursorCount_ < 0);
    return std::make_unique<Window>(*this, std::move(saver));
}

void X11Port::DispatchEvent(const XEvent& event) {
    Display* display = connection_.get();
    if (event.xany.window == DefaultRootWindow(display)) {
        if (event.type == ConfigureNotify) {
            rootSize_ = {0, 0, event.xconfigure.width, event.xconfigure.height};
        }
        return;
    }
    for (SaverWindow* window : windows_) {
        if (window->Id() == event.xany.window) {
            window->Handle(event);
            return;
        }
    }
}

// A signal is a close request to the main window (the first one made).
void X11Port::DispatchPendingEvents() {
    if (closeSignals_.TakeArrived() && !windows_.empty()) windows_.front()->RequestClose();
    Display* display = connection_.get();
    // A broken connection shows here, and ends the program (EndProgramWhenServerIsLost).
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        DispatchEvent(event);
    }
    for (SaverWindow* window : windows_) window->RetryGrabIfDue();
}

void X11Port::WaitForEvent() {
    const std::array descriptors{ConnectionNumber(connection_.get()), closeSignals_.ReadDescriptor()};
    if (!EventsWaiting()) posix::WaitForReadable(descriptors);
    DispatchPendingEvents();
}

// The box needs the keyboard and the pointer the saver holds. The text goes to stderr
// first: the box needs a toolkit started now, which may fail where the error came from
// (memory running out), and the message must not be lost with it.
void X11Port::ShowMessageBox(std::string_view text, std::string_view title, TMessageBoxIcon) {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(title.size()), title.data(), static_cast<int>(text.size()),
                 text.data());
    for (SaverWindow* window : windows_) window->Ungrab();
    showErrorBox_(text, title, closeSignals_.ReadDescriptor());
}

}  // namespace nuvo::x11
