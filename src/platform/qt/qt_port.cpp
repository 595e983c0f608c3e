#include "platform/qt/qt_port.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/portal/screenshot_portal.h"
#include "platform/posix/monotonic_clock.h"
#include "platform/posix/page_memory.h"
#include "platform/posix/process.h"
#include "platform/qt/dialog_window.h"
#include "platform/qt/qt_toolkit.h"
#include "platform/wayland/window_class_lock.h"

namespace nuvo::qt {

QtPort::QtPort(std::filesystem::path profileDirectory)
    : profiles_(std::move(profileDirectory)),
      closeSignalNotifier_(std::make_unique<QSocketNotifier>(closeSignals_.ReadDescriptor(), QSocketNotifier::Read)),
      eventWait_(desktop_.ConnectionDescriptor(), closeSignals_.ReadDescriptor()) {
    QObject::connect(closeSignalNotifier_.get(), &QSocketNotifier::activated, [this] {
        if (closeSignals_.TakeArrived()) CloseOnSignal();
    });
}

QtPort::~QtPort() {
    // Windows destroyed while their own events were being handled go now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::string QtPort::ModuleFileName() {
    if (std::string path = posix::ModuleFileName(); !path.empty()) return path;
    const QStringList arguments = QCoreApplication::arguments();
    return arguments.isEmpty() ? std::string() : arguments.front().toStdString();
}

bool QtPort::WindowOfClassExists(std::string_view className) {
    return wayland::WindowClassLock::Held(className) || desktop_.WindowOfClassExists(className);
}

int QtPort::ScreenWidth() { return desktop_.ScreenWidth(); }
int QtPort::ScreenHeight() { return desktop_.ScreenHeight(); }
void QtPort::CaptureScreen(TBitmap& dest) { desktop_.CaptureScreen(dest); }

TRect QtPort::PrimaryScreen() {
    // Qt has no screen when the display went away as it started; the lost connection
    // ends the program next.
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr) return {0, 0, 0, 0};
    const QRect screen = primary->geometry();
    return {screen.left(), screen.top(), screen.width(), screen.height()};
}

int QtPort::ShowCursor(bool show) {
    const bool wasHidden = cursorCount_ < 0;
    cursorCount_ += show ? 1 : -1;
    const bool hidden = cursorCount_ < 0;
    if (hidden != wasHidden) {
        for (DialogWindow* window : windows_) window->SetCursorHidden(hidden);
    }
    return cursorCount_;
}

std::uint32_t QtPort::TickCount() {
    return posix::TickCount();
}

// The tick reaches from + milliseconds at a known instant: one sleep to it, and the frame
// starts on its tick.
bool QtPort::WaitForTickOrEvent(std::uint32_t from, std::uint32_t milliseconds) {
    return eventWait_.SleepUntil(posix::DeadlineAfterTick(from, milliseconds));
}

std::unique_ptr<BitmapMemory> QtPort::CreateBitmapMemory(int width, int height) {
    return posix::AllocatePageBitmapMemory(width, height);
}

// The form's hold on its widget. The widget goes when the form lets it go, later if its
// own event handler may still be running.
class QtPort::Window final : public PlatformWindow {
public:
    Window(QtPort& port, DialogWindow& widget, std::string_view className)
        : port_(port), widget_(widget), lock_(className) {}
    ~Window() override {
        std::erase(port_.windows_, &widget_);
        widget_.StopEvents();
        widget_.hide();
        if (port_.dispatchDepth_ > 0) {
            widget_.deleteLater();
        } else {
            delete &widget_;
        }
    }

    void SetBounds(TRect bounds) override { widget_.SetBounds(bounds); }
    // The window manager adds the frame, if any, once the window is mapped.
    TFrameMargins FrameMargins() override { return {}; }
    void Show() override { widget_.ShowForm(); }
    void Present(TRect clientRect, const TBitmap& bitmap) override {
        widget_.Present(clientRect, bitmap);
    }
    int ControlValue(int component) override { return widget_.ControlValue(component); }
    void SetControlValue(int component, int value) override { widget_.SetControlValue(component, value); }
    int FocusedComponent() override { return widget_.FocusedComponent(); }
    void FocusComponent(int component) override { widget_.FocusComponent(component); }
    std::optional<TPoint> CursorPosition() override { return widget_.CursorPosition(); }
    std::unique_ptr<BitmapMemory> CreateDisplayBitmapMemory(int width, int height) override {
        return port_.CreateBitmapMemory(width, height);
    }
    void ShowMessageBox(std::string_view text, std::string_view title, TMessageBoxIcon) override {
        port_.RunMessageBox(&widget_, text, title);
    }

private:
    QtPort& port_;
    DialogWindow& widget_;
    wayland::WindowClassLock lock_;  // finds the window where X11 cannot (a Wayland session)
};

std::unique_ptr<PlatformWindow> QtPort::CreateFormWindow(const TFormDesign& design, WindowEvents& events) {
    if (design.saverSurface) throw std::logic_error("the Qt desktop shows dialogs only");
    auto* widget = new DialogWindow(design, events);
    // Instances find each other by this class; Qt would name the window after the program.
    // On Qt's Wayland platform the window is no X window: its lock alone records it.
    if (QGuiApplication::platformName() == "xcb") {
        desktop_.SetWindowClass(widget->winId(), QCoreApplication::applicationName().toStdString(),
                                design.className);
    }
    widget->SetCursorHidden(cursorCount_ < 0);
    windows_.push_back(widget);
    return std::make_unique<Window>(*this, *widget, design.className);
}

// A signal is a close request to the main window (the first one made), as the close box
// would send it. A message box being shown would keep its caller waiting for the user, so
// it goes too, as a quitting message loop ends a modal box on Windows.
void QtPort::CloseOnSignal() {
    if (windows_.empty()) return;  // no form runs: nothing dispatches to one either
    windows_.front()->RequestClose();
    if (shownBox_ != nullptr) shownBox_->reject();
}

void QtPort::DispatchPendingEvents() {
    ++dispatchDepth_;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    --dispatchDepth_;
}

void QtPort::WaitForEvent() {
    ++dispatchDepth_;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    --dispatchDepth_;
}

void QtPort::ShowMessageBox(std::string_view text, std::string_view title, TMessageBoxIcon) {
    RunMessageBox(nullptr, text, title);
}

void QtPort::RunMessageBox(DialogWindow* ownerWindow, std::string_view text, std::string_view title) {
    const auto box = CreateErrorBox(ownerWindow, FromUtf8(text), FromUtf8(title));
    QDialog* const outerBox = std::exchange(shownBox_, box.get());
    ++dispatchDepth_;
    box->exec();
    --dispatchDepth_;
    shownBox_ = outerBox;
    // The keyboard goes back to the owner, as it does on Windows; without a window
    // manager nobody else would give it.
    if (ownerWindow != nullptr) ownerWindow->activateWindow();
}

// GNOME's portal asks the user before the first screenshot; where its store cannot be
// read, asking is the way to find out.
bool QtPort::ScreenPicturePermitted() {
    if (!portal::PortalAsksPermission()) return true;
    try {
        return portal::ScreenshotPermissionGranted();
    } catch (const portal::PortalError& error) {
        std::fprintf(stderr, "nuvo_k48: %s\n", error.what());
        return false;
    }
}

// The user may take a while over the prompt: meanwhile the dialog goes on painting and
// answering the compositor's pings (or GNOME would call it not responding), but takes no
// input. The request waits on a thread of its own, with a main context of its own.
void QtPort::AskScreenPicturePermission() {
    QEventLoop loop;
    std::thread asking([&loop] {
        portal::AskForScreenshotPermission();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    asking.join();
}

}  // namespace nuvo::qt
