/*
 * Simulates a desktop in memory so the program can run without a display. HeadlessDesktop owns
 * each window's state (bounds, pixel surface, control values, focus) and the wallpaper, and it
 * composes a screen picture by drawing shown windows over the wallpaper in the order they were
 * shown. HeadlessPlatform is one program's view of that desktop: it creates form windows whose
 * FormWindow objects act on the shared state, and it removes those windows when the FormWindow or
 * the platform goes. Scripted input waits in a queue with due ticks and goes to the main window.
 * The clock moves only while the program waits, and optional callbacks let a test observe
 * presents, shows and message boxes, or post input at those points.
 */
#include "platform/headless/headless_desktop.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace nuvo::headless {

// The pixel at (x, y) is (x + 1) << 12 | y; for example, (0, 0) gives 0x1000 and (2, 3) gives
// 0x3003. This lets a test tell which screen position a captured pixel came from.
ScreenPicture PatternPicture(int width, int height) {
    ScreenPicture picture{width, height, {}};
    picture.pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // Column + 1 in the upper twelve bits, row in the lower twelve: unique and never black
    // on screens up to 4095 pixels wide and high.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            picture.pixels.push_back((static_cast<std::uint32_t>(x + 1) & 0xFFF) << 12 |
                                     (static_cast<std::uint32_t>(y) & 0xFFF));
        }
    }
    return picture;
}

// --- HeadlessDesktop ---------------------------------------------------------------------

HeadlessDesktop::HeadlessDesktop(int width, int height)
    : wallpaper_{width, height,
                 std::vector<std::uint32_t>(static_cast<std::size_t>(width) *
                                            static_cast<std::size_t>(height))} {}

// Only a picture of the screen's exact size is accepted, because Screen() indexes the copied
// wallpaper with the screen width.
void HeadlessDesktop::SetWallpaper(ScreenPicture picture) {
    if (picture.width != Width() || picture.height != Height())
        throw std::invalid_argument("wallpaper size differs from the screen");
    wallpaper_ = std::move(picture);
}

// Starts from a copy of the wallpaper and paints each visible window in shownOrder_, so a window
// shown later covers the earlier ones.
ScreenPicture HeadlessDesktop::Screen() const {
    ScreenPicture screen = wallpaper_;
    for (WindowHandle handle : shownOrder_) {
        const auto found = std::ranges::find(windows_, handle, &Window::handle);
        // A handle whose window is gone, or whose window is hidden, adds nothing to the picture.
        if (found == windows_.end() || !(*found)->visible) continue;
        const Window& window = **found;
        const int left = std::max(window.bounds.left, 0);
        const int top = std::max(window.bounds.top, 0);
        // The window is clipped to the screen, and x - left picks the surface column. A window at
        // left -10 therefore fills screen column 0 from its surface column 10.
        const int right = std::min(window.bounds.Right(), screen.width);
        const int bottom = std::min(window.bounds.Bottom(), screen.height);
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                screen.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(screen.width) +
                              static_cast<std::size_t>(x)] =
                    window.surface.At(x - window.bounds.left, y - window.bounds.top);
            }
        }
    }
    return screen;
}

// Looks at every window on the desktop, whether shown or hidden. That includes foreign windows and
// windows of other platforms on the same desktop.
bool HeadlessDesktop::WindowOfClassExists(std::string_view className) const {
    return std::ranges::any_of(windows_, [&](const auto& w) { return w->className == className; });
}

// Handles come from a counter that only increases, so a removed window's handle is not handed out
// again.
WindowHandle HeadlessDesktop::CreateWindow(const TFormDesign* design, std::string className, WindowEvents* events) {
    auto window = std::make_unique<Window>();
    window->handle = nextHandle_++;
    window->design = design;
    window->className = std::move(className);
    window->events = events;
    const WindowHandle handle = window->handle;
    windows_.push_back(std::move(window));
    return handle;
}

// Stands for another program's window, with no design and no events. It makes WindowOfClassExists
// true for its class name, but nothing paints it or sends it input.
WindowHandle HeadlessDesktop::AddForeignWindow(std::string className) {
    return CreateWindow(nullptr, std::move(className), nullptr);
}

// Drops the handle from both the window list and the show order; an unknown handle changes
// nothing.
void HeadlessDesktop::RemoveWindow(WindowHandle handle) {
    std::erase_if(windows_, [&](const auto& w) { return w->handle == handle; });
    std::erase(shownOrder_, handle);
}

// Returns nullptr for an unknown handle. The pointer stays valid while the window exists, because
// windows_ holds unique_ptrs and growing the vector moves only the pointers.
HeadlessDesktop::Window* HeadlessDesktop::FindWindow(WindowHandle handle) {
    const auto found = std::ranges::find(windows_, handle, &Window::handle);
    return found == windows_.end() ? nullptr : found->get();
}

// Showing a window again moves it to the end of the show order, which puts it above all others in
// Screen().
void HeadlessDesktop::ShowWindow(WindowHandle handle) {
    Window* window = FindWindow(handle);
    if (window == nullptr) return;
    window->visible = true;
    std::erase(shownOrder_, handle);
    shownOrder_.push_back(handle);
}

// --- HeadlessPlatform --------------------------------------------------------------------

HeadlessPlatform::HeadlessPlatform(HeadlessDesktop& desktop, std::filesystem::path profileDirectory,
                                   std::string moduleFileName)
    : desktop_(desktop),
      profileDirectory_(std::move(profileDirectory)),
      moduleFileName_(std::move(moduleFileName)),
      profiles_(profileDirectory_, fileFaults_) {}

// A program's windows go when its process ends.
HeadlessPlatform::~HeadlessPlatform() {
    // FormWindow destructors have already taken their own handles out of ownWindows_, so this
    // removes only the windows still alive.
    for (WindowHandle handle : ownWindows_) desktop_.RemoveWindow(handle);
}

// The first window this platform created is its main window; 0 is returned when it has created
// none.
WindowHandle HeadlessPlatform::MainWindow() const {
    return ownWindows_.empty() ? 0 : ownWindows_.front();
}

// Returns nullptr when there is no main window or it has been removed.
HeadlessDesktop::Window* HeadlessPlatform::MainWindowState() { return desktop_.FindWindow(MainWindow()); }

bool HeadlessPlatform::WindowOfClassExists(std::string_view className) {
    return desktop_.WindowOfClassExists(className);
}

// Copies the composed screen into dest row by row, clipped to the smaller width and height. Any
// part of dest beyond the screen keeps its old pixels.
void HeadlessPlatform::CaptureScreen(TBitmap& dest) {
    const ScreenPicture screen = desktop_.Screen();
    const int width = std::min(dest.Width(), screen.width);
    const int height = std::min(dest.Height(), screen.height);
    for (int y = 0; y < height; ++y) {
        std::copy_n(screen.pixels.begin() + static_cast<std::ptrdiff_t>(y) * screen.width, width,
                    dest.Row(y));
    }
}

// A display counter: showing adds 1 and hiding subtracts 1, and the call returns the count after
// the change.
int HeadlessPlatform::ShowCursor(bool show) { return cursorCount_ += show ? 1 : -1; }

// A form's window on this desktop: the desktop keeps its state, the form holds this.
class HeadlessPlatform::FormWindow final : public PlatformWindow {
public:
    FormWindow(HeadlessPlatform& platform, HeadlessDesktop::Window& state) : platform_(platform), state_(state) {}
    // The handle leaves ownWindows_ first, so the platform's destructor will not remove it again,
    // and MainWindow() moves on to the next window created.
    ~FormWindow() override {
        std::erase(platform_.ownWindows_, state_.handle);
        platform_.desktop_.RemoveWindow(state_.handle);
    }

    // Every resize reallocates the surface at the new size and fills it with the design's colour,
    // which discards anything presented before. A negative size gives an empty surface.
    void SetBounds(TRect bounds) override {
        state_.bounds = bounds;
        const int width = std::max(bounds.width, 0);
        const int height = std::max(bounds.height, 0);
        state_.surface = {width, height,
                          std::vector<std::uint32_t>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                                                     state_.design->color)};
    }

    // A borderless design has no frame; any other border style takes its margins from the desktop.
    TFrameMargins FrameMargins() override {
        return state_.design->borderStyle == TBorderStyle::bsNone ? TFrameMargins{} : platform_.desktop_.FrameMargins();
    }

    // The show order changes before onShowWindow runs, so the callback already sees this window on
    // top in Screen().
    void Show() override {
        platform_.desktop_.ShowWindow(state_.handle);
        if (platform_.onShowWindow) platform_.onShowWindow(state_.handle);
    }

    // Copies the bitmap into the surface at clientRect's offset, clipped to clientRect, to the
    // bitmap, and to the surface's right and bottom edges. For example, a 100-wide rect at left
    // 380 on a 427-wide surface copies 47 columns. A width that comes out negative copies nothing.
    void Present(TRect clientRect, const TBitmap& bitmap) override {
        ScreenPicture& surface = state_.surface;
        const int width = std::min({clientRect.width, bitmap.Width(), surface.width - clientRect.left});
        const int height = std::min({clientRect.height, bitmap.Height(), surface.height - clientRect.top});
        for (int y = 0; y < height; ++y) {
            std::copy_n(bitmap.Row(y), std::max(width, 0),
                        surface.pixels.begin() + static_cast<std::ptrdiff_t>(clientRect.top + y) * surface.width +
                            clientRect.left);
        }
        // onPresent receives the whole bitmap and the current tick, not just the part that was
        // copied.
        if (platform_.onPresent) platform_.onPresent(bitmap, platform_.desktop_.TickCount());
    }

    // at() throws std::out_of_range for any index outside the design's components.
    int ControlValue(int component) override { return state_.controlValues.at(static_cast<std::size_t>(component)); }
    void SetControlValue(int component, int value) override {
        state_.controlValues.at(static_cast<std::size_t>(component)) = value;
    }
    int FocusedComponent() override { return state_.focused; }
    void FocusComponent(int component) override { state_.focused = component; }

    // Always returns a value: the desktop cursor relative to the window's top-left corner, which
    // can be negative or lie beyond the window.
    std::optional<TPoint> CursorPosition() override {
        const TPoint at = platform_.desktop_.CursorPos();
        return TPoint{at.x - state_.bounds.left, at.y - state_.bounds.top};
    }

    std::unique_ptr<BitmapMemory> CreateDisplayBitmapMemory(int width, int height) override {
        return platform_.CreateBitmapMemory(width, height);
    }

    // A box owned by this window, so the window is disabled while onMessageBox runs.
    void ShowMessageBox(std::string_view text, std::string_view title, TMessageBoxIcon icon) override {
        platform_.RecordMessageBox(&state_, text, title, icon);
    }

private:
    HeadlessPlatform& platform_;
    HeadlessDesktop::Window& state_;
};

// Creates one control value per component, in design order, seeded from the design: the item index
// for radio groups, the position for scroll bars, 1 or 0 for check boxes, and 0 for everything
// else.
std::unique_ptr<PlatformWindow> HeadlessPlatform::CreateFormWindow(const TFormDesign& design, WindowEvents& events) {
    const WindowHandle handle = desktop_.CreateWindow(&design, std::string(design.className), &events);
    ownWindows_.push_back(handle);
    // The window was just created, so the lookup cannot return nullptr. The reference stays valid
    // because windows_ holds unique_ptrs.
    HeadlessDesktop::Window& state = *desktop_.FindWindow(handle);
    for (const TComponentDesign& component : design.components) {
        switch (component.kind) {
            case TComponentKind::RadioGroup: state.controlValues.push_back(component.itemIndex); break;
            case TComponentKind::ScrollBar: state.controlValues.push_back(component.position); break;
            case TComponentKind::CheckBox: state.controlValues.push_back(component.checked ? 1 : 0); break;
            default: state.controlValues.push_back(0); break;
        }
    }
    auto window = std::make_unique<FormWindow>(*this, state);
    // The first surface is built here, at the design's bounds and filled with its colour.
    window->SetBounds(design.bounds);
    return window;
}

// --- input ---------------------------------------------------------------------------------

void HeadlessPlatform::Post(InputEvent event) { input_.push_back(std::move(event)); }

// Coordinates are relative to the main window; Deliver moves the desktop cursor to the matching
// screen point.
void HeadlessPlatform::PostMouseMove(int x, int y, std::uint32_t dueTick) {
    Post({.kind = InputEvent::Kind::MouseMove, .dueTick = dueTick, .x = x, .y = y});
}
void HeadlessPlatform::PostMouseDown(TMouseButton button, std::uint32_t dueTick) {
    Post({.kind = InputEvent::Kind::MouseDown, .dueTick = dueTick, .button = button});
}
// A key press is a down followed by an up at the same due tick; the queue delivers them in that
// order.
void HeadlessPlatform::PostKey(TKeyCode key, TShiftState shift, std::uint32_t dueTick) {
    PostKeyDown(key, shift, dueTick);
    PostKeyUp(key, shift, dueTick);
}
void HeadlessPlatform::PostKeyDown(TKeyCode key, TShiftState shift, std::uint32_t dueTick) {
    Post({.kind = InputEvent::Kind::KeyDown, .dueTick = dueTick, .key = key, .shift = shift});
}
void HeadlessPlatform::PostKeyUp(TKeyCode key, TShiftState shift, std::uint32_t dueTick) {
    Post({.kind = InputEvent::Kind::KeyUp, .dueTick = dueTick, .key = key, .shift = shift});
}
// The component is named here and resolved only on delivery, so a wrong name throws at dispatch
// time.
void HeadlessPlatform::PostClick(std::string component, std::uint32_t dueTick) {
    Post({.kind = InputEvent::Kind::Click, .dueTick = dueTick, .component = std::move(component)});
}
void HeadlessPlatform::PostSetValue(std::string component, int value, std::uint32_t dueTick) {
    Post({.kind = InputEvent::Kind::SetValue, .dueTick = dueTick, .component = std::move(component),
          .value = value});
}
void HeadlessPlatform::PostCloseBox(std::uint32_t dueTick) {
    Post({.kind = InputEvent::Kind::CloseBox, .dueTick = dueTick});
}

// Acts as a native control would for a key the form left unhandled, on the focused control; a
// negative focus ignores the key.
void HeadlessPlatform::NativeKey(HeadlessDesktop::Window& window, TKeyCode key) {
    if (window.focused < 0) return;
    const auto index = static_cast<std::size_t>(window.focused);
    const TComponentDesign& control = window.design->components[index];
    int& value = window.controlValues[index];
    const bool back = key == keys::vkLeft || key == keys::vkUp;
    const bool forward = key == keys::vkRight || key == keys::vkDown;
    switch (control.kind) {
        case TComponentKind::ScrollBar:
            // Left and Up step back and Right and Down step forward by smallChange, clamped to
            // [min, max]. For example, ScrollBar2 at its minimum of 5 stays at 5 on Left.
            if (back || forward)
                value = std::clamp(value + (forward ? control.smallChange : -control.smallChange),
                                   control.min, control.max);
            break;
        case TComponentKind::CheckBox:
            if (key == keys::vkSpace) value = value != 0 ? 0 : 1;
            break;
        case TComponentKind::BitBtn:
            // Space on a focused button is reported to the form as a click of that component.
            if (key == keys::vkSpace) window.events->ControlClicked(window.focused);
            break;
        default: break;
    }
}

void HeadlessPlatform::Deliver(const InputEvent& event) {
    HeadlessDesktop::Window* window = MainWindowState();
    // Input goes only to the main window, and it is dropped while that window is hidden or
    // disabled, as it is while a message box is open.
    if (window == nullptr || !window->visible || !window->enabled) return;
    WindowEvents& events = *window->events;
    const auto componentIndex = [&] {
        const int index = ComponentIndex(*window->design, event.component);
        // An unknown component name is an error in the script and throws out of dispatch.
        if (index < 0) throw std::invalid_argument("no component named " + event.component);
        return index;
    };
    switch (event.kind) {
        case InputEvent::Kind::MouseMove:
            // The cursor moves first, so CursorPosition() called inside MouseMove already reports
            // the new point.
            desktop_.SetCursorPos({window->bounds.left + event.x, window->bounds.top + event.y});
            events.MouseMove(event.x, event.y, event.shift);
            break;
        case InputEvent::Kind::MouseDown: events.MouseDown(event.button, event.x, event.y, event.shift); break;
        case InputEvent::Kind::KeyDown:
            // A KeyDown that returns false was left unhandled by the form, so the focused control
            // gets the key.
            if (!events.KeyDown(event.key, event.shift)) NativeKey(*window, event.key);
            break;
        case InputEvent::Kind::KeyUp: events.KeyUp(event.key, event.shift); break;
        case InputEvent::Kind::Click: {
            const int index = componentIndex();
            // Click and SetValue give the component focus, as a real click would. SetValue then
            // changes the value without telling the form.
            window->focused = index;
            events.ControlClicked(index);
            break;
        }
        case InputEvent::Kind::SetValue: {
            const int index = componentIndex();
            window->focused = index;
            window->controlValues[static_cast<std::size_t>(index)] = event.value;
            break;
        }
        case InputEvent::Kind::CloseBox: events.CloseRequested(); break;
    }
}

void HeadlessPlatform::DispatchPendingEvents() {
    // Delivers queued input in order while the front entry is due. An entry due later stops the
    // loop, so any entries behind it wait even if they are already due.
    while (!input_.empty() && input_.front().dueTick <= desktop_.TickCount()) {
        const InputEvent event = std::move(input_.front());
        input_.pop_front();
        Deliver(event);
    }
}

// The clock jumps to the deadline, or to the next input when that is due first.
bool HeadlessPlatform::WaitForTickOrEvent(std::uint32_t from, std::uint32_t milliseconds) {
    const std::uint32_t now = desktop_.TickCount();
    // The elapsed time is an unsigned difference, so it survives the tick counter wrapping: with
    // from at 0xFFFFFFF0 and now at 0x10, 32 ms have passed.
    if (now - from >= milliseconds) return false;
    const std::uint32_t left = milliseconds - (now - from);
    if (!input_.empty()) {
        const std::uint32_t due = input_.front().dueTick;
        if (due <= now) return true;
        // Input due before the deadline moves the clock to its tick and returns true. For example,
        // with from 1000, a 50 ms wait, now 1010 and input due at 1030, the clock goes to 1030.
        // Otherwise the clock runs to the deadline and false is returned.
        if (due - now < left) {
            desktop_.SetTickCount(due);
            return true;
        }
    }
    desktop_.Advance(left);
    return false;
}

void HeadlessPlatform::WaitForEvent() {
    // onWaitForInput gets one chance to post more input before an empty queue is treated as a
    // program that would wait forever.
    if (input_.empty() && onWaitForInput) onWaitForInput();
    if (input_.empty())
        throw std::runtime_error("headless desktop: the program waits for input that never comes");
    // Nothing happens until the next input is due: let the clock run to it.
    const std::uint32_t due = input_.front().dueTick;
    // The signed difference moves the clock only forward; input that is already overdue leaves the
    // clock where it is.
    if (static_cast<std::int32_t>(due - desktop_.TickCount()) > 0) desktop_.SetTickCount(due);
    DispatchPendingEvents();
}

// --- message boxes ---------------------------------------------------------------------------

void HeadlessPlatform::ShowMessageBox(std::string_view text, std::string_view title, TMessageBoxIcon icon) {
    // A box with no owner window, so no window gets disabled.
    RecordMessageBox(nullptr, text, title, icon);
}

void HeadlessPlatform::RecordMessageBox(HeadlessDesktop::Window* owner, std::string_view text,
                                        std::string_view title, TMessageBoxIcon icon) {
    // The owner stays disabled for the whole callback, so input dispatched from inside
    // onMessageBox is dropped. The record is appended to the desktop only after the callback
    // returns.
    if (owner != nullptr) owner->enabled = false;
    MessageBoxRecord record{std::string(text), std::string(title), icon, owner != nullptr};
    if (onMessageBox) onMessageBox(record);
    if (owner != nullptr) owner->enabled = true;
    desktop_.messageBoxes.push_back(std::move(record));
}

}  // namespace nuvo::headless
