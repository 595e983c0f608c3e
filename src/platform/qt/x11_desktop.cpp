#include "platform/qt/x11_desktop.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>

#include "platform/x11/screen_capture.h"
#include "platform/x11/window_class.h"

namespace nuvo::qt {

Display* X11Desktop::QtDisplay() {
    // Without a QGuiApplication (the xscreensaver module runs on a QCoreApplication, so
    // that Qt opens no window of its own) there is no Qt connection to share.
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* native = gui != nullptr ? gui->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return native != nullptr ? native->display() : nullptr;
}

int X11Desktop::ConnectionDescriptor() const { return display_ != nullptr ? ConnectionNumber(display_) : -1; }

x11::XConnection X11Desktop::OpenConnection() {
    Display* qt = QtDisplay();
    // Windows Qt has made must exist on the server before another connection names them.
    if (qt != nullptr) XSync(qt, False);
    return x11::XConnection(XOpenDisplay(qt != nullptr ? DisplayString(qt) : nullptr));
}

X11Desktop::X11Desktop() : screenWatch_(std::make_unique<QObject>()) {
    const auto forget = [this] { rootSizeKnown_ = false; };
    const auto watch = [this, forget](QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, screenWatch_.get(), forget);
        QObject::connect(screen, &QScreen::virtualGeometryChanged, screenWatch_.get(), forget);
    };
    // Qt sees the screens only with a QGuiApplication; without one (the xscreensaver module)
    // the size is asked of the server each time.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        for (QScreen* screen : QGuiApplication::screens()) watch(screen);
        QObject::connect(gui, &QGuiApplication::screenAdded, screenWatch_.get(), [forget, watch](QScreen* screen) {
            forget();
            watch(screen);
        });
        QObject::connect(gui, &QGuiApplication::screenRemoved, screenWatch_.get(), forget);
        watchesScreens_ = true;
    }
    display_ = QtDisplay();
    if (display_ == nullptr) {
        display_ = XOpenDisplay(nullptr);
        ownsDisplay_ = display_ != nullptr;
    }
}

bool X11Desktop::DisplayAvailable() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XCloseDisplay(display);
    return true;
}

X11Desktop::~X11Desktop() {
    if (ownsDisplay_) XCloseDisplay(display_);
}

TRect X11Desktop::RootSize() {
    if (!rootSizeKnown_ && display_ != nullptr) {
        rootSize_ = x11::RootSize(display_);
        rootSizeKnown_ = rootSize_.width > 0 && watchesScreens_;
    }
    return rootSize_;
}

int X11Desktop::ScreenWidth() { return RootSize().width; }

int X11Desktop::ScreenHeight() { return RootSize().height; }

bool X11Desktop::WindowOfClassExists(std::string_view className) {
    return display_ != nullptr && x11::WindowOfClassExists(display_, className);
}

void X11Desktop::SetWindowClass(Window window, std::string_view instanceName, std::string_view className) {
    if (display_ != nullptr) x11::SetWindowClass(display_, window, instanceName, className);
}

void X11Desktop::CaptureScreen(TBitmap& dest) {
    if (display_ == nullptr) return;
    const TRect screen = RootSize();
    x11::ReadDrawablePixels(display_, DefaultRootWindow(display_), screen.width, screen.height, dest);
}

}  // namespace nuvo::qt
