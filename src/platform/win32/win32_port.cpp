/*
 * Implements the Windows port: process queries, screen capture, frame pacing, bitmap memory, the
 * form windows, key routing, the profile functions and message boxes. Bitmaps come from DIB
 * sections where possible; each one is registered by its pixel pointer in dibs_ so that screen
 * capture can blit straight into it, and it is unregistered when the DIB is destroyed. Form
 * windows are listed in forms_ so that a key message can be traced to its form. Messages are
 * pumped by DispatchPendingEvents, which gives the form library each key first and rethrows any
 * error a window procedure kept.
 */
#include "win32_port.h"

#include <mmsystem.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "dib_memory.h"
#include "form_window.h"
#include "text.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
// Defined here for headers that lack it; where the system refuses this flag, creating the
// high-resolution timer fails and a plain waitable timer is made instead.
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace nuvo::win32 {
namespace {

// The profile functions take zero-terminated texts.
std::string ZeroTerminated(std::string_view text) { return std::string(text); }

// Enumeration callback that only records that the face exists.
int CALLBACK NoteFontFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;  // one is enough
}

}  // namespace

// Describes 32-bit uncompressed pixels with no row padding, so row y starts at y * width pixels.
BITMAPINFO TopDownBitmapInfo(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // rows top-down, as TBitmap keeps them
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

DibMemory::DibMemory(Win32Port& port, int width, int height) : port_(port) {
    // A zero or negative size still yields a 1 x 1 section, so a DIB can be made for an empty
    // bitmap.
    const BITMAPINFO info = TopDownBitmapInfo(std::max(width, 1), std::max(height, 1));
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // On failure bitmap_ stays null, and the destructor then does nothing.
    if (!bitmap_) return;
    pixels_ = static_cast<std::uint32_t*>(bits);  // a new DIB section is all zero: black
    dc_ = CreateCompatibleDC(nullptr);
    // The old object is kept so the destructor can select it back before deleting the DC.
    previous_ = SelectObject(dc_, bitmap_);
}

DibMemory::~DibMemory() {
    // Unregistering first keeps DibOf from handing out this object once it is gone; the bitmap is
    // deselected before deletion because GDI will not delete a bitmap that is still selected into
    // a DC.
    if (!bitmap_) return;
    port_.ForgetDib(pixels_);
    SelectObject(dc_, previous_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
}

TShiftState CurrentShiftState() {
    // GetKeyState sets the high bit of its SHORT for a key that is down, which makes the value
    // negative.
    return {.shift = GetKeyState(VK_SHIFT) < 0,
            .ctrl = GetKeyState(VK_CONTROL) < 0,
            .alt = GetKeyState(VK_MENU) < 0};
}

Win32Port::Win32Port(HINSTANCE instance) : instance_(instance) {}

Win32Port::~Win32Port() {
    if (font_) DeleteObject(font_);
    // Undoes the single timeBeginPeriod(1) that succeeded in WaitForTickOrEvent.
    if (timerResolutionRaised_) timeEndPeriod(1);
    if (frameTimer_) CloseHandle(frameTimer_);
}

// --- process ---------------------------------------------------------------------------

std::string Win32Port::ModuleFileName() {
    // GetModuleFileNameW returns the full buffer size when the path was cut short, so the loop
    // doubles the buffer and asks again; for example 260 characters become 520.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return Narrow(path);
        }
        path.resize(path.size() * 2);
    }
}

bool Win32Port::WindowOfClassExists(std::string_view className) {
    return FindWindowW(Widen(className).c_str(), nullptr) != nullptr;
}

// --- screen, cursor, clock --------------------------------------------------------------

int Win32Port::ScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }
int Win32Port::ScreenHeight() { return GetSystemMetrics(SM_CYSCREEN); }

// Reading the whole screen into a smaller bitmap copies only its top-left part.
void Win32Port::CaptureScreen(TBitmap& dest) {
    // Only the part that lies on the screen is copied; the rest keeps its pixels.
    const int width = std::min(dest.Width(), ScreenWidth());
    const int height = std::min(dest.Height(), ScreenHeight());
    if (width <= 0 || height <= 0) return;
    HDC screen = GetDC(nullptr);
    // A DIB made by this port is blitted into directly; any other pixel memory goes through a
    // staging DIB and is then copied row by row.
    if (DibMemory* dib = DibOf(dest.Pixels())) {
        BitBlt(dib->Dc(), 0, 0, width, height, screen, 0, 0, SRCCOPY);
    } else {
        DibMemory staging(*this, width, height);
        if (staging.Valid()) {
            BitBlt(staging.Dc(), 0, 0, width, height, screen, 0, 0, SRCCOPY);
            // GDI may batch the blit; flushing makes the pixels readable before memcpy.
            GdiFlush();
            // The staging rows are exactly width pixels apart, but dest's rows are reached through
            // Row, because its stride may differ.
            for (int y = 0; y < height; ++y) {
                std::memcpy(dest.Row(y), staging.Pixels() + static_cast<std::ptrdiff_t>(y) * width,
                            static_cast<std::size_t>(width) * sizeof(std::uint32_t));
            }
        }
    }
    ReleaseDC(nullptr, screen);
    GdiFlush();  // the pixels are read by our own code next
}

int Win32Port::ShowCursor(bool show) { return ::ShowCursor(show ? TRUE : FALSE); }

std::uint32_t Win32Port::TickCount() { return GetTickCount(); }

// One wait for the deadline or the first message, whichever comes first. The frames are
// paced by GetTickCount, which moves on with the clock interrupt: a 1 ms interrupt keeps
// the tick, and a timer without high resolution, to the millisecond.
bool Win32Port::WaitForTickOrEvent(std::uint32_t from, std::uint32_t milliseconds) {
    // Both the raised resolution and the timer are set up on the first call and kept until the
    // port is destroyed.
    if (!timerResolutionRaised_) timerResolutionRaised_ = timeBeginPeriod(1) == TIMERR_NOERROR;
    if (!frameTimer_) {
        frameTimer_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
        if (!frameTimer_) frameTimer_ = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    }
    // Unsigned subtraction stays right across the tick counter's wrap: from 0xFFFFFFF0 to a
    // current 0x10, elapsed is 32.
    const DWORD elapsed = GetTickCount() - from;
    if (elapsed >= milliseconds) return false;
    const DWORD left = milliseconds - elapsed;
    // Messages already in the queue count too: MWMO_INPUTAVAILABLE.
    LARGE_INTEGER due;
    // A negative due time is relative; 5 ms left gives -50000.
    due.QuadPart = -static_cast<LONGLONG>(left) * 10'000;  // relative, in 100 ns
    if (frameTimer_ && SetWaitableTimer(frameTimer_, &due, 0, nullptr, nullptr, FALSE)) {
        // The wait has no timeout of its own: the timer's signal ends it. Index 0 is the timer and
        // index 1 means input arrived.
        const DWORD woken = MsgWaitForMultipleObjectsEx(1, &frameTimer_, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        // When input woke the wait, the timer is cancelled so it does not fire during a later
        // wait.
        if (woken == WAIT_OBJECT_0 + 1) CancelWaitableTimer(frameTimer_);
        return woken == WAIT_OBJECT_0 + 1;
    }
    // Without a timer, the wait's own timeout paces the frame; with no handles, WAIT_OBJECT_0 here
    // means input arrived.
    return MsgWaitForMultipleObjectsEx(0, nullptr, left, QS_ALLINPUT, MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0;
}

// --- bitmaps ----------------------------------------------------------------------------

std::unique_ptr<BitmapMemory> Win32Port::CreateBitmapMemory(int width, int height) {
    auto dib = std::make_unique<DibMemory>(*this, width, height);
    // If the DIB section cannot be made, plain heap memory is used; it is not registered, so
    // CaptureScreen copies into it through a staging DIB.
    if (!dib->Valid()) return AllocateHeapBitmapMemory(width, height);
    dibs_[dib->Pixels()] = dib.get();
    return dib;
}

DibMemory* Win32Port::DibOf(const std::uint32_t* pixels) const {
    const auto found = dibs_.find(pixels);
    return found == dibs_.end() ? nullptr : found->second;
}

// --- windows ----------------------------------------------------------------------------

std::unique_ptr<PlatformWindow> Win32Port::CreateFormWindow(const TFormDesign& design, WindowEvents& events) {
    auto form = std::make_unique<FormWindow>(*this, instance_, design, events);
    // The form removes itself through ForgetForm; until then FormContaining finds it.
    forms_.push_back(form.get());
    return form;
}

FormWindow* Win32Port::FormContaining(HWND hwnd) {
    for (FormWindow* form : forms_) {
        if (form->Contains(hwnd)) return form;
    }
    return nullptr;
}

HFONT Win32Port::FontFor(const TFormDesign& design) {
    // A design without a font height gets no font, and the controls keep the system's.
    if (design.fontHeight <= 0) return nullptr;
    // Only one font is ever made: the first design with a height fixes it for all later calls.
    if (font_) return font_;
    // The system font has no Japanese glyphs on most systems; these UI faces do. The
    // Shift-JIS character set lets the font mapper find one where none of them exists.
    static constexpr std::array kFaces{L"Yu Gothic UI", L"Meiryo UI", L"MS UI Gothic",
                                       L"Noto Sans CJK JP", L"Noto Sans JP"};
    HDC screen = GetDC(nullptr);
    const wchar_t* face = L"";
    for (const wchar_t* candidate : kFaces) {
        LOGFONTW query{};
        query.lfCharSet = DEFAULT_CHARSET;
        // The query is zeroed, so copying at most LF_FACESIZE - 1 characters always leaves a
        // terminator.
        wcsncpy(query.lfFaceName, candidate, LF_FACESIZE - 1);
        bool found = false;
        EnumFontFamiliesExW(screen, &query, &NoteFontFound, reinterpret_cast<LPARAM>(&found), 0);
        if (found) {
            face = candidate;
            break;
        }
    }
    ReleaseDC(nullptr, screen);
    // A negative height asks for that character height rather than that cell height.
    font_ = CreateFontW(-design.fontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                        SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                        DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
    return font_;
}

// --- events -----------------------------------------------------------------------------

bool Win32Port::RouteKey(const MSG& msg) {
    const bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    const bool up = msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP;
    // Only key messages are routed; everything else is translated and dispatched as usual.
    if (!down && !up) return false;
    FormWindow* form = FormContaining(msg.hwnd);
    if (!form) return false;
    // Key messages carry the virtual-key code in wParam, which TKeyCode takes as it is.
    const auto key = static_cast<TKeyCode>(msg.wParam);
    const TShiftState shift = CurrentShiftState();
    if (up) {
        form->Events().KeyUp(key, shift);
        return false;  // the control sees its key go up as well
    }
    // The form library sees every key first (its dialog keys, the saver's key handler);
    // what it leaves goes on to the focused control.
    return form->Events().KeyDown(key, shift);
}

void Win32Port::RethrowPendingError() {
    if (pendingError_) std::rethrow_exception(std::exchange(pendingError_, nullptr));
}

void Win32Port::DispatchPendingEvents() {
    MSG msg;
    // Every queued message is handled before this returns, so a single call can process many
    // events.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // The form library ends its loop itself when the main window closes.
        if (msg.message == WM_QUIT) continue;
        if (!RouteKey(msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // Checked after each message so that an error raised while dispatching stops the pump and
        // leaves the remaining messages queued.
        RethrowPendingError();
    }
}

void Win32Port::WaitForEvent() {
    // Blocks until a new message arrives and then drains the queue.
    WaitMessage();
    DispatchPendingEvents();
}

// --- profile functions ------------------------------------------------------------------

std::string WindowsProfile::GetProfileString(std::string_view section, std::string_view key,
                                             std::string_view fileName) {
    // Values longer than 1023 characters come back cut short; a missing key gives an empty string.
    std::array<char, 1024> buffer{};
    // The ZeroTerminated temporaries live until the end of the full expression, so their c_str
    // pointers remain valid for the call.
    const DWORD length = GetPrivateProfileStringA(
        ZeroTerminated(section).c_str(), ZeroTerminated(key).c_str(), "", buffer.data(),
        static_cast<DWORD>(buffer.size()), ZeroTerminated(fileName).c_str());
    return std::string(buffer.data(), length);
}

bool WindowsProfile::WriteProfileString(std::string_view section, std::string_view key,
                                        std::string_view value, std::string_view fileName) {
    return WritePrivateProfileStringA(ZeroTerminated(section).c_str(), ZeroTerminated(key).c_str(),
                                      ZeroTerminated(value).c_str(),
                                      ZeroTerminated(fileName).c_str()) != 0;
}

// --- message boxes ----------------------------------------------------------------------

void ShowMessageBoxOwnedBy(HWND owner, std::string_view text, std::string_view title, TMessageBoxIcon icon) {
    UINT type = MB_OK;
    // Only Error adds an icon; every other value shows a plain box.
    switch (icon) {
        case TMessageBoxIcon::Error: type |= MB_ICONERROR; break;
    }
    // With no owner, task-modal keeps the user from working in this thread's other windows while
    // the box is open.
    if (!owner) type |= MB_TASKMODAL;
    MessageBoxW(owner, Widen(text).c_str(), Widen(title).c_str(), type);
}

void Win32Port::ShowMessageBox(std::string_view text, std::string_view title, TMessageBoxIcon icon) {
    ShowMessageBoxOwnedBy(nullptr, text, title, icon);
}

}  // namespace nuvo::win32
