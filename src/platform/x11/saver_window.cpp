#include "platform/x11/saver_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <time.h>

#include "platform/posix/monotonic_clock.h"
#include "platform/posix/page_memory.h"
#include "platform/x11/key_codes.h"
#include "platform/x11/window_class.h"

namespace nuvo::x11 {
namespace {

// How long the saver keeps trying to take the keyboard and the pointer when another
// client holds them (a menu that is open as the saver starts, for example).
constexpr int kGrabAttempts = 50;
constexpr int kGrabRetryMs = 100;
// How long showing the saver waits for the server to put it on the screen.
constexpr int kMapWaitMs = 500;

constexpr long kEventMask = KeyPressMask | KeyReleaseMask | ButtonPressMask | PointerMotionMask | ExposureMask |
                            StructureNotifyMask;

long long NowMs() {
    const timespec now = posix::MonotonicNow();
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

TMouseButton ButtonFor(unsigned int button) {
    switch (button) {
        case Button1: return TMouseButton::mbLeft;
        case Button2: return TMouseButton::mbMiddle;
        case Button3: return TMouseButton::mbRight;
        default: return TMouseButton::mbOther;
    }
}

}  // namespace

SaverWindow::SaverWindow(Display* display, const TFormDesign& design, WindowEvents& events,
                         std::string_view instanceName)
    : display_(display), design_(design), events_(&events), bounds_(design.bounds) {
    const int screen = DefaultScreen(display_);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = kEventMask;
    attributes.background_pixmap = None;  // no flash of a background: Expose paints it all
    window_ = XCreateWindow(display_, RootWindow(display_, screen), bounds_.left, bounds_.top,
                            static_cast<unsigned>(bounds_.width > 0 ? bounds_.width : 1),
                            static_cast<unsigned>(bounds_.height > 0 ? bounds_.height : 1), 0, CopyFromParent,
                            InputOutput, CopyFromParent, CWOverrideRedirect | CWEventMask | CWBackPixmap, &attributes);
    // Instances find each other by this class.
    SetWindowClass(display_, window_, instanceName, design.className);
    const std::string title(design.caption);
    XStoreName(display_, window_, title.c_str());

    // An empty 1x1 bitmap as the cursor's shape and mask: nothing of it shows.
    const Pixmap empty = XCreatePixmap(display_, window_, 1, 1, 1);
    XColor black{};
    blankCursor_ = XCreatePixmapCursor(display_, empty, empty, &black, &black, 0, 0);
    XFreePixmap(display_, empty);

    // Our own connection, whose events only the port reads: frames can share memory.
    presenter_ = std::make_unique<FramePresenter>(display_, window_);
}

SaverWindow::~SaverWindow() {
    presenter_.reset();
    Ungrab();
    XDestroyWindow(display_, window_);
    XFreeCursor(display_, blankCursor_);
    XFlush(display_);
}

void SaverWindow::RequestClose() {
    if (events_ != nullptr) events_->CloseRequested();
}

void SaverWindow::SetBounds(TRect bounds) {
    bounds_ = bounds;
    if (bounds.width <= 0 || bounds.height <= 0) return;
    XMoveResizeWindow(display_, window_, bounds.left, bounds.top, static_cast<unsigned>(bounds.width),
                      static_cast<unsigned>(bounds.height));
}

// The saver's first frame follows at once and must reach the screen, and the grabs need a
// viewable window. Other events wait in the queue meanwhile.
void SaverWindow::Show() {
    XMapRaised(display_, window_);
    shown_ = true;
    const long long until = NowMs() + kMapWaitMs;
    for (;;) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display_, window_, &attributes) && attributes.map_state == IsViewable) break;
        if (NowMs() >= until) break;
        const timespec pause{0, 1'000'000};
        nanosleep(&pause, nullptr);
    }
    Grab();
}

void SaverWindow::Grab() {
    if (!shown_ || grabbed_) return;
    const bool keyboard =
        XGrabKeyboard(display_, window_, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    const bool pointer = keyboard && XGrabPointer(display_, window_, False,
                                                  ButtonPressMask | PointerMotionMask, GrabModeAsync,
                                                  GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
    grabbed_ = keyboard && pointer;
    if (grabbed_) return;
    if (keyboard) XUngrabKeyboard(display_, CurrentTime);
    nextGrabMs_ = ++grabAttempts_ < kGrabAttempts ? NowMs() + kGrabRetryMs : 0;
}

void SaverWindow::RetryGrabIfDue() {
    if (!grabbed_ && nextGrabMs_ != 0 && NowMs() >= nextGrabMs_) Grab();
}

void SaverWindow::Ungrab() {
    if (!grabbed_) return;
    XUngrabPointer(display_, CurrentTime);
    XUngrabKeyboard(display_, CurrentTime);
    XFlush(display_);
    grabbed_ = false;
    nextGrabMs_ = 0;
}

void SaverWindow::SetCursorHidden(bool hidden) {
    if (hidden) {
        XDefineCursor(display_, window_, blankCursor_);
    } else {
        XUndefineCursor(display_, window_);
    }
    XFlush(display_);
}

std::unique_ptr<BitmapMemory> SaverWindow::CreateImageMemory(int width, int height) {
    return presenter_->CreateImageMemory(width, height);
}

void SaverWindow::Present(TRect clientRect, const TBitmap& bitmap) {
    presented_ = &bitmap;
    presentedRect_ = clientRect;
    presenter_->Present(bitmap, clientRect);
}

// The last frame again; around it, and before the first, the form's colour.
void SaverWindow::Repaint() {
    const bool covered = presented_ != nullptr && presentedRect_.left <= 0 && presentedRect_.top <= 0 &&
                         presentedRect_.left + presentedRect_.width >= bounds_.width &&
                         presentedRect_.top + presentedRect_.height >= bounds_.height;
    if (!covered) presenter_->Fill(TRect{0, 0, bounds_.width, bounds_.height}, design_.color);
    if (presented_ != nullptr) presenter_->Present(*presented_, presentedRect_);
}

std::optional<TPoint> SaverWindow::CursorPosition() {
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int state = 0;
    if (!XQueryPointer(display_, window_, &root, &child, &rootX, &rootY, &x, &y, &state)) return std::nullopt;
    return TPoint{x, y};
}

void SaverWindow::Handle(const XEvent& event) {
    switch (event.type) {
        case Expose:
            // One repaint for a burst of exposures.
            if (event.xexpose.count == 0) Repaint();
            return;
        case ConfigureNotify:
            bounds_ = {event.xconfigure.x, event.xconfigure.y, event.xconfigure.width, event.xconfigure.height};
            return;
        default:
            break;
    }
    if (events_ == nullptr) return;
    switch (event.type) {
        case KeyPress:
        case KeyRelease: {
            XKeyEvent key = event.xkey;
            const TKeyCode code = VirtualKeyForKeysym(XLookupKeysym(&key, 0));
            const TShiftState shift = ShiftStateForState(key.state);
            if (event.type == KeyPress) {
                events_->KeyDown(code, shift);
            } else {
                events_->KeyUp(code, shift);
            }
            return;
        }
        case MotionNotify:
            events_->MouseMove(event.xmotion.x, event.xmotion.y, ShiftStateForState(event.xmotion.state));
            return;
        case ButtonPress:
            events_->MouseDown(ButtonFor(event.xbutton.button), event.xbutton.x, event.xbutton.y,
                               ShiftStateForState(event.xbutton.state));
            return;
        default:
            return;
    }
}

}  // namespace nuvo::x11
