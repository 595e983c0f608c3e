// The saver's full-screen window on X11: override-redirect (no window manager, so no panel
// or dock draws over it), above everything, with the keyboard and the pointer grabbed while
// it is shown, an invisible cursor on request, and frames put straight into it.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "platform/x11/frame_presenter.h"
#include "ui/form_design.h"
#include "ui/platform_port.h"

union _XEvent;

namespace nuvo::x11 {

class SaverWindow {
public:
    // On `display`, which outlives the window and whose events the port reads.
    SaverWindow(_XDisplay* display, const TFormDesign& design, WindowEvents& events, std::string_view instanceName);
    ~SaverWindow();
    SaverWindow(const SaverWindow&) = delete;
    SaverWindow& operator=(const SaverWindow&) = delete;

    unsigned long Id() const { return window_; }

    // After this no event reaches the form library any more (the form is going away).
    void StopEvents() { events_ = nullptr; }
    // Asks the form library to close the form.
    void RequestClose();

    void SetBounds(TRect bounds);
    // Maps and raises the window, waits (a little) until it is viewable, then grabs.
    void Show();
    void SetCursorHidden(bool hidden);
    // Lets the keyboard and the pointer go (for a message box that needs them).
    void Ungrab();
    // A grab refused because another client held the input is tried again, a few times.
    void RetryGrabIfDue();

    std::unique_ptr<BitmapMemory> CreateImageMemory(int width, int height);
    // Shows the bitmap at once and again on exposure until the next one. The bitmap must
    // outlive the window or the next Present.
    void Present(TRect clientRect, const TBitmap& bitmap);
    std::optional<TPoint> CursorPosition();

    // An event for this window, translated for the form library.
    void Handle(const _XEvent& event);

private:
    void Grab();
    void Repaint();

    _XDisplay* display_;
    const TFormDesign& design_;
    WindowEvents* events_;
    unsigned long window_ = 0;
    unsigned long blankCursor_ = 0;
    std::unique_ptr<FramePresenter> presenter_;
    const TBitmap* presented_ = nullptr;
    TRect presentedRect_;
    TRect bounds_;
    bool shown_ = false;
    bool grabbed_ = false;
    int grabAttempts_ = 0;
    long long nextGrabMs_ = 0;  // CLOCK_MONOTONIC milliseconds
};

}  // namespace nuvo::x11
