#include "platform/qt/qt_port.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QEventLoop>
#include <QSocketNotifier>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/portal/screenshot_portal.h"
#include "platform/posix/monotonic_clock.h"
#include "platform/posix/page_memory.h"
#include "platform/posix/process.h"
#include "platform/qt/form_window.h"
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

QtPort::QtPort(std::filesystem::path profileDirectory, posix::CloseSignals::EndProcess endAtOnce,
               int eventConnection)
    : profiles_(std::move(profileDirectory)),
      closeSignals_(endAtOnce),
      eventWait_(eventConnection, closeSignals_.ReadDescriptor()) {}

QtPort::~QtPort() {
    // Windows destroyed while their own events were being handled go now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::filesystem::path QtPort::DefaultProfileDirectory() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
        return config;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        const passwd* user = getpwuid(getuid());
        home = user ? user->pw_dir : "/";
    }
    return std::filesystem::path(home) / ".config";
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

int QtPort::ShowCursor(bool show) {
    const bool wasHidden = cursorCount_ < 0;
    cursorCount_ += show ? 1 : -1;
    const bool hidden = cursorCount_ < 0;
    if (hidden != wasHidden) {
        for (FormWindow* window : windows_) window->SetCursorHidden(hidden);
    }
    return cursorCount_;
}

std::uint32_t QtPort::TickCount() {
    const timespec now = posix::MonotonicNow();
    frameLog_.TickRead(now);
    return posix::TickOf(now);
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
    Window(QtPort& port, FormWindow& widget, std::string_view className)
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

    FormWindow& Widget() { return widget_; }

    void SetBounds(TRect bounds) override { widget_.SetBounds(bounds); }
    void Show() override { widget_.ShowForm(); }
    void Present(TRect clientRect, const TBitmap& bitmap) override {
        port_.frameLog_.PresentBegins();
        widget_.Present(clientRect, bitmap);
        port_.frameLog_.PresentEnded();
    }
    int ControlValue(int component) override { return widget_.ControlValue(component); }
    void SetControlValue(int component, int value) override { widget_.SetControlValue(component, value); }
    int FocusedComponent() override { return widget_.FocusedComponent(); }
    void FocusComponent(int component) override { widget_.FocusComponent(component); }
    std::optional<TPoint> CursorPosition() override { return widget_.CursorPosition(); }

private:
    QtPort& port_;
    FormWindow& widget_;
    wayland::WindowClassLock lock_;  // finds the window where X11 cannot (a Wayland session)
};

std::unique_ptr<BitmapMemory> QtPort::CreateDisplayBitmapMemory(PlatformWindow& window, int width, int height) {
    FormWindow& widget = static_cast<Window&>(window).Widget();  // every window here is this port's
    return widget.IsSaverSurface() ? widget.CreateImageMemory(width, height) : CreateBitmapMemory(width, height);
}

std::unique_ptr<PlatformWindow> QtPort::CreateFormWindow(const TFormDesign& design, WindowEvents& events) {
    auto* widget = new FormWindow(design, events);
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

std::string QtPort::GetProfileString(std::string_view section, std::string_view key,
                                     std::string_view fileName) {
    return profiles_.GetString(section, key, fileName);
}

bool QtPort::WriteProfileString(std::string_view section, std::string_view key,
                                std::string_view value, std::string_view fileName) {
    return profiles_.WriteString(section, key, value, fileName);
}

void QtPort::ShowMessageBox(PlatformWindow* owner, std::string_view text, std::string_view title,
                            TMessageBoxIcon) {
    FormWindow* ownerWindow = owner != nullptr ? &static_cast<Window*>(owner)->Widget() : nullptr;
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

void QtPort::AskScreenPicturePermission() { portal::AskForScreenshotPermission(); }

}  // namespace nuvo::qt
