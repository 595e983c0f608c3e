/*
 * Turns a TFormDesign into a Win32 top-level window with one child control per component, and
 * turns that window's messages into WindowEvents calls. The constructor registers the window
 * class, then creates the window and passes `this` as the creation parameter. WindowProc stores
 * that pointer on WM_NCCREATE, which also sets hwnd_ before CreateWindowExW returns, and the
 * controls are built only after that. Present copies a frame straight to the screen and remembers
 * the DIB it came from, so WM_PAINT can copy it again. Exceptions thrown while handling a message
 * are passed to the port through KeepError instead of leaving the window procedure.
 */
#include "form_window.h"

#include <windowsx.h>

#include <algorithm>
#include <string>

#include "dib_memory.h"
#include "glyphs.h"
#include "text.h"
#include "win32_port.h"

namespace nuvo::win32 {
namespace {

// TColor keeps red in bits 16 to 23 and blue in the low byte, while COLORREF stores them the other
// way round. For example, 0x112233 becomes RGB(0x11, 0x22, 0x33).
COLORREF ToColorRef(TColor color) {
    return RGB((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
}

// No WS_CLIPCHILDREN: a group box paints only its frame, so the window's own background
// has to show through it.
DWORD WindowStyle(const TFormDesign& design) {
    // A borderless form is a bare popup. A bordered form has a caption and a system menu but never
    // a sizing frame or a maximize box, and it loses the minimize box too when systemMenuOnly is
    // set.
    if (design.borderStyle == TBorderStyle::bsNone) return WS_POPUP;
    DWORD style = WS_CAPTION | WS_SYSMENU;
    if (!design.systemMenuOnly) style |= WS_MINIMIZEBOX;
    return style;
}

// Only the stay-on-top setting affects the extended style, and WindowStyle and OuterRect rely on
// both functions giving the same answer for a design.
DWORD WindowExStyle(const TFormDesign& design) {
    return design.stayOnTop ? WS_EX_TOPMOST : 0;
}

// Outer window rectangle for the bounds: the bounds themselves for a borderless window,
// the client area otherwise.
RECT OuterRect(const TFormDesign& design, TRect bounds) {
    // Starts from the client bounds. AdjustWindowRectEx then moves left and top outward and right
    // and bottom outward by the frame and caption. FALSE is passed because the window is created
    // without a menu.
    RECT rect{bounds.left, bounds.top, bounds.Right(), bounds.Bottom()};
    if (design.borderStyle != TBorderStyle::bsNone) {
        // The client area keeps its place; the frame grows around it.
        AdjustWindowRectEx(&rect, WindowStyle(design), FALSE, WindowExStyle(design));
    }
    return rect;
}

void RegisterFormClass(HINSTANCE instance, const std::wstring& className, WNDPROC procedure) {
    WNDCLASSEXW windowClass{};
    // If the class is already registered for this instance, the earlier registration is reused,
    // procedure included. There is no class brush, because Handle paints the background itself on
    // WM_ERASEBKGND.
    if (GetClassInfoExW(instance, className.c_str(), &windowClass)) return;
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = className.c_str();
    RegisterClassExW(&windowClass);
}

// Items of a one-column radio group share its height below the caption line.
TRect RadioItemBounds(TRect group, int item, int itemCount, int fontHeight) {
    // Worked example: a group 100 high with a 13-pixel font and 3 items gives available = 82 and
    // itemHeight = 27. The remainder is 1, and half of it rounds to 0, so topMargin = 14. The
    // items start at 14, 41 and 68 below the group's top, 8 in from its left and 10 narrower than
    // the group. The max with 1 prevents a division by zero when there are no items.
    const int available = group.height - fontHeight - 5;
    const int itemHeight = available / std::max(itemCount, 1);
    const int topMargin = fontHeight + 1 + (available % std::max(itemCount, 1)) / 2;
    return {group.left + 8, group.top + topMargin + item * itemHeight, group.width - 10,
            itemHeight};
}

// Height of a line of text in the font (the system font for none).
int TextHeight(HFONT font) {
    // Measures on the screen DC and puts its previous font back before releasing it. When no font
    // is given, the DC's default font is measured.
    HDC screen = GetDC(nullptr);
    HGDIOBJ previous = font ? SelectObject(screen, font) : nullptr;
    TEXTMETRICW metrics{};
    GetTextMetricsW(screen, &metrics);
    if (previous) SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    return static_cast<int>(metrics.tmHeight);
}

// Double-clicks are reported as ordinary presses, and the X buttons become mbOther.
TMouseButton ButtonOf(UINT message) {
    switch (message) {
        case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: return TMouseButton::mbLeft;
        case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK: return TMouseButton::mbRight;
        case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK: return TMouseButton::mbMiddle;
        default: return TMouseButton::mbOther;
    }
}

// Mouse messages carry Shift and Ctrl in wParam but not Alt, so Alt is read from the key state. A
// negative value means the key is down.
TShiftState MouseShiftState(WPARAM wParam) {
    return {.shift = (wParam & MK_SHIFT) != 0,
            .ctrl = (wParam & MK_CONTROL) != 0,
            .alt = GetKeyState(VK_MENU) < 0};
}

}  // namespace

// controls_ is sized to the component count, so a component's index is also its Control's index.
// The brush lives until the destructor, because WM_CTLCOLOR replies hand it to the controls.
FormWindow::FormWindow(Win32Port& port, HINSTANCE instance, const TFormDesign& design,
                       WindowEvents& events)
    : port_(port), design_(design), events_(events),
      background_(CreateSolidBrush(ToColorRef(design.color))),
      controls_(design.components.size()) {
    const std::wstring className = Widen(design.className);
    RegisterFormClass(instance, className, &FormWindow::WindowProc);

    // The return value is not kept, because WindowProc has already stored the handle in hwnd_
    // during WM_NCCREATE.
    const RECT outer = OuterRect(design, design.bounds);
    CreateWindowExW(WindowExStyle(design), className.c_str(), Widen(design.caption).c_str(),
                    WindowStyle(design), outer.left, outer.top, outer.right - outer.left,
                    outer.bottom - outer.top, nullptr, nullptr, instance, this);
    // Without a window there is no parent for the children, so no controls are made.
    if (hwnd_) CreateControls(instance);
}

FormWindow::~FormWindow() {
    port_.ForgetForm(this);
    if (hwnd_) {
        // No more events once the form library lets the window go.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        // DestroyWindow also destroys the child controls. The glyph icons are not owned by their
        // buttons, so they are freed separately afterwards.
        DestroyWindow(hwnd_);
    }
    for (Control& control : controls_) {
        if (control.glyph) DestroyIcon(control.glyph);
    }
    // The brush is deleted only after the window and controls that painted with it are gone.
    DeleteObject(background_);
}

// --- building ---------------------------------------------------------------------------

// In the order of the design: a control made later lies below those made before it.
void FormWindow::CreateControls(HINSTANCE instance) {
    for (std::size_t index = 0; index < controls_.size(); ++index) {
        CreateControl(instance, static_cast<int>(index));
    }
}

HWND FormWindow::CreateChild(HINSTANCE instance, const wchar_t* windowClass,
                             std::string_view text, DWORD style, TRect bounds, int id) {
    // WS_CLIPSIBLINGS keeps overlapping siblings, such as a group box and its radio items, from
    // painting over each other. The id is passed in the menu slot, which is where a child window's
    // id goes. The font is set with FALSE, meaning no redraw, because the child has not been shown
    // yet.
    HWND child = CreateWindowExW(0, windowClass, Widen(text).c_str(),
                                 style | WS_CHILD | WS_CLIPSIBLINGS, bounds.left, bounds.top,
                                 bounds.width, bounds.height, hwnd_,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance,
                                 nullptr);
    if (HFONT font = port_.FontFor(design_)) {
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    return child;
}

void FormWindow::CreateControl(HINSTANCE instance, int index) {
    const TComponentDesign& design = design_.components[static_cast<std::size_t>(index)];
    Control& control = controls_[static_cast<std::size_t>(index)];
    // A component with tabOrder below zero gets no tab stop. Ids start at 100, so component 3 has
    // id 103, and its radio items would get 1030, 1031 and so on.
    DWORD common = 0;
    if (design.visible) common |= WS_VISIBLE;
    if (!design.enabled) common |= WS_DISABLED;
    const DWORD tabStop = design.tabOrder >= 0 ? WS_TABSTOP : 0;
    const int id = 100 + index;

    switch (design.kind) {
        case TComponentKind::Image:
            break;  // drawn by Present into the form's client area
        case TComponentKind::Label:
            control.hwnd = CreateChild(instance, L"STATIC", design.text,
                                       common | SS_LEFT | SS_NOPREFIX, design.bounds, id);
            break;
        case TComponentKind::RadioGroup: {
            // The items come first: a later sibling lies below, so the frame does not
            // hide them.
            const int count = static_cast<int>(design.items.size());
            const int fontHeight = TextHeight(port_.FontFor(design_));
            for (int item = 0; item < count; ++item) {
                // Only the first radio item starts a group and takes the tab stop, so the arrow
                // keys move among the items. The WS_GROUP on each later scroll bar, check box or
                // button closes that group.
                const DWORD first = item == 0 ? WS_GROUP | tabStop : 0;
                control.items.push_back(CreateChild(
                    instance, L"BUTTON", design.items[static_cast<std::size_t>(item)],
                    common | BS_AUTORADIOBUTTON | first,
                    RadioItemBounds(design.bounds, item, count, fontHeight), id * 10 + item));
            }
            control.hwnd = CreateChild(instance, L"BUTTON", design.text,
                                       common | BS_GROUPBOX, design.bounds, id);
            // Called after the items exist, since it checks them one by one. An itemIndex that
            // matches no item leaves every item unchecked.
            SetControlValue(index, design.itemIndex);
            break;
        }
        case TComponentKind::ScrollBar:
            control.hwnd = CreateChild(instance, L"SCROLLBAR", "",
                                       common | SBS_HORZ | WS_GROUP | tabStop, design.bounds, id);
            // The range is set before the position, because the position is kept within the range.
            SetScrollRange(control.hwnd, SB_CTL, design.min, design.max, FALSE);
            SetControlValue(index, design.position);
            break;
        case TComponentKind::CheckBox:
            control.hwnd = CreateChild(instance, L"BUTTON", design.text,
                                       common | BS_AUTOCHECKBOX | WS_GROUP | tabStop,
                                       design.bounds, id);
            SetControlValue(index, design.checked ? 1 : 0);
            break;
        case TComponentKind::BitBtn: {
            // OK and Cancel buttons take the standard ids. Other code still finds them, because
            // ComponentOf searches by handle and not by id.
            const int buttonId = design.buttonKind == TBitBtnKind::bkOK       ? IDOK
                                 : design.buttonKind == TBitBtnKind::bkCancel ? IDCANCEL
                                                                              : id;
            const DWORD type = design.isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
            control.hwnd = CreateChild(instance, L"BUTTON", design.text,
                                       common | type | BS_NOTIFY | WS_GROUP | tabStop,
                                       design.bounds, buttonId);
            // CreateButtonGlyph may return null, in which case the button shows only its text. A
            // glyph it does return is kept so the destructor can free it.
            control.glyph = CreateButtonGlyph(design.buttonKind);
            if (control.glyph) {
                SendMessageW(control.hwnd, BM_SETIMAGE, IMAGE_ICON,
                             reinterpret_cast<LPARAM>(control.glyph));
            }
            break;
        }
    }
}

// --- what the port asks of a window -----------------------------------------------------

void FormWindow::SetBounds(TRect bounds) {
    // As with creation, the bounds are the client area of a bordered form and the whole window of
    // a borderless one.
    const RECT outer = OuterRect(design_, bounds);
    SetWindowPos(hwnd_, nullptr, outer.left, outer.top, outer.right - outer.left,
                 outer.bottom - outer.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

TFrameMargins FormWindow::FrameMargins() {
    // Adjusting an empty rectangle at the origin leaves only the frame. Negating left and top
    // gives their widths. For example, an outer result of {-8, -31, 8, 8} gives margins of 8, 31,
    // 8 and 8. A borderless form gets all zeros.
    const RECT outer = OuterRect(design_, {0, 0, 0, 0});
    return {-outer.left, -outer.top, outer.right, outer.bottom};
}

void FormWindow::Show() {
    ShowWindow(hwnd_, SW_SHOW);
    // SetForegroundWindow brings the form to the front, and UpdateWindow paints it at once instead
    // of waiting for the queue.
    SetForegroundWindow(hwnd_);
    UpdateWindow(hwnd_);
}

void FormWindow::Present(TRect clientRect, const TBitmap& bitmap) {
    // The shown area is clipped to both the rectangle and the bitmap. For example, a 640x480
    // rectangle with a 320x240 bitmap shows 320x240 at the rectangle's corner.
    presentedPixels_ = bitmap.Pixels();
    presentedRect_ = {clientRect.left, clientRect.top, std::min(clientRect.width, bitmap.Width()),
                      std::min(clientRect.height, bitmap.Height())};
    HDC dc = GetDC(hwnd_);
    // DibOf finds a DIB whose pixels these are, so the copy can be made from that DIB's memory DC.
    // Otherwise the pixels are sent straight from memory, described as a top-down bitmap.
    if (DibMemory* dib = port_.DibOf(bitmap.Pixels())) {
        BitBlt(dc, presentedRect_.left, presentedRect_.top, presentedRect_.width,
               presentedRect_.height, dib->Dc(), 0, 0, SRCCOPY);
        // GDI may batch the copy; it must have read the pixels before the next frame
        // writes them.
        GdiFlush();
    } else {
        const BITMAPINFO info = TopDownBitmapInfo(bitmap.Width(), bitmap.Height());
        SetDIBitsToDevice(dc, presentedRect_.left, presentedRect_.top,
                          static_cast<DWORD>(presentedRect_.width),
                          static_cast<DWORD>(presentedRect_.height), 0, 0, 0,
                          static_cast<UINT>(bitmap.Height()), bitmap.Pixels(), &info,
                          DIB_RGB_COLORS);
        presentedPixels_ = nullptr;  // heap pixels may go away unnoticed
    }
    ReleaseDC(hwnd_, dc);
    const RECT shown{presentedRect_.left, presentedRect_.top, presentedRect_.Right(),
                     presentedRect_.Bottom()};
    // Marks the copied area as painted, so a pending WM_PAINT does not draw it a second time.
    ValidateRect(hwnd_, &shown);
}

// A radio group gives the index of its checked item, or -1 when none is checked. A scroll bar
// gives its position and a check box gives 1 or 0. Every other kind gives 0.
int FormWindow::ControlValue(int component) {
    const TComponentDesign& design = design_.components[static_cast<std::size_t>(component)];
    const Control& control = controls_[static_cast<std::size_t>(component)];
    switch (design.kind) {
        case TComponentKind::RadioGroup:
            for (std::size_t item = 0; item < control.items.size(); ++item) {
                if (SendMessageW(control.items[item], BM_GETCHECK, 0, 0) == BST_CHECKED) {
                    return static_cast<int>(item);
                }
            }
            return -1;
        case TComponentKind::ScrollBar:
            return GetScrollPos(control.hwnd, SB_CTL);
        case TComponentKind::CheckBox:
            return SendMessageW(control.hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
        default:
            return 0;
    }
}

void FormWindow::SetControlValue(int component, int value) {
    const TComponentDesign& design = design_.components[static_cast<std::size_t>(component)];
    const Control& control = controls_[static_cast<std::size_t>(component)];
    switch (design.kind) {
        case TComponentKind::RadioGroup:
            for (std::size_t item = 0; item < control.items.size(); ++item) {
                // Exactly the item whose index equals value is checked. A value outside the items,
                // such as -1, unchecks them all.
                const bool checked = static_cast<int>(item) == value;
                SendMessageW(control.items[item], BM_SETCHECK,
                             checked ? BST_CHECKED : BST_UNCHECKED, 0);
            }
            break;
        case TComponentKind::ScrollBar:
            SetScrollPos(control.hwnd, SB_CTL, value, TRUE);  // the control keeps to its range
            break;
        case TComponentKind::CheckBox:
            SendMessageW(control.hwnd, BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
            break;
        default:
            break;
    }
}

// Linear search over every component. A radio item maps to its group's index, so focus and clicks
// on any item count as the group's.
int FormWindow::ComponentOf(HWND hwnd) const {
    if (!hwnd) return -1;
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        const Control& control = controls_[i];
        if (control.hwnd == hwnd ||
            std::find(control.items.begin(), control.items.end(), hwnd) != control.items.end()) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int FormWindow::FocusedComponent() { return ComponentOf(GetFocus()); }

std::optional<TPoint> FormWindow::CursorPosition() {
    POINT cursor;
    if (!GetCursorPos(&cursor) || !ScreenToClient(hwnd_, &cursor)) return std::nullopt;
    return TPoint{cursor.x, cursor.y};
}

std::unique_ptr<BitmapMemory> FormWindow::CreateDisplayBitmapMemory(int width, int height) {
    return port_.CreateBitmapMemory(width, height);
}

void FormWindow::ShowMessageBox(std::string_view text, std::string_view title, TMessageBoxIcon icon) {
    ShowMessageBoxOwnedBy(hwnd_, text, title, icon);
}

void FormWindow::FocusComponent(int component) {
    // Unlike the other lookups, this one uses at(), so an index outside the components throws
    // std::out_of_range.
    const Control& control = controls_.at(static_cast<std::size_t>(component));
    HWND target = control.hwnd;
    if (!control.items.empty()) {
        // A radio group takes the focus on its selected item, or its first.
        const int selected = ControlValue(component);
        // When no item is checked, ControlValue gives -1, and the max turns that into the first
        // item.
        target = control.items[static_cast<std::size_t>(std::max(selected, 0))];
    }
    if (target) SetFocus(target);
}

bool FormWindow::Contains(HWND hwnd) const {
    return hwnd && (hwnd == hwnd_ || IsChild(hwnd_, hwnd));
}

// --- messages ---------------------------------------------------------------------------

LRESULT CALLBACK FormWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages that arrive before WM_NCCREATE find no pointer stored yet and fall through to
    // DefWindowProcW below. So do messages after the destructor has cleared the pointer.
    if (message == WM_NCCREATE) {
        auto* self = static_cast<FormWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<FormWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    try {
        return self->Handle(message, wParam, lParam);
    } catch (...) {
        // C++ exceptions must not cross the system's frames around the window procedure.
        self->port_.KeepError(std::current_exception());
        return 0;
    }
}

LRESULT FormWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_MOUSEMOVE:
            events_.MouseMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), MouseShiftState(wParam));
            return 0;
        case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN: case WM_XBUTTONDOWN:
        case WM_LBUTTONDBLCLK: case WM_RBUTTONDBLCLK: case WM_MBUTTONDBLCLK: case WM_XBUTTONDBLCLK:
            events_.MouseDown(ButtonOf(message), GET_X_LPARAM(lParam),
                              GET_Y_LPARAM(lParam), MouseShiftState(wParam));
            // The X-button messages are answered with TRUE, and all other button messages with 0.
            return message == WM_XBUTTONDOWN || message == WM_XBUTTONDBLCLK ? TRUE : 0;
        case WM_COMMAND:
            // A zero lParam means a menu or accelerator command rather than a control
            // notification, and those are ignored.
            if (lParam) OnCommand(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
            return 0;
        case WM_HSCROLL:
            if (lParam) OnHorizontalScroll(reinterpret_cast<HWND>(lParam), LOWORD(wParam));
            return 0;
        case WM_CLOSE:
            events_.CloseRequested();  // the form library decides; it destroys the window
            return 0;
        case WM_ERASEBKGND: {
            RECT client;
            GetClientRect(hwnd_, &client);
            // Fills the whole client area with the form's colour and returns 1, which tells the
            // system the background has been erased.
            FillRect(reinterpret_cast<HDC>(wParam), &client, background_);
            return 1;
        }
        case WM_PAINT:
            OnPaint();
            return 0;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            // Labels, check boxes, radio items and group boxes draw their text background and fill
            // in the form's colour, so they blend into it.
            SetBkColor(reinterpret_cast<HDC>(wParam), ToColorRef(design_.color));
            return reinterpret_cast<LRESULT>(background_);
        default:
            return DefWindowProcW(hwnd_, message, wParam, lParam);
    }
}

void FormWindow::OnCommand(HWND control, int notification) {
    const int component = ComponentOf(control);
    if (component < 0) return;
    if (design_.components[static_cast<std::size_t>(component)].kind != TComponentKind::BitBtn) {
        return;  // radio buttons and the check box keep their own state
    }
    switch (notification) {
        case BN_CLICKED: events_.ControlClicked(component); break;
        case BN_SETFOCUS:
        // Whenever a button gains or loses focus, every BitBtn is restyled so that only the one
        // named by DefaultButton has the default frame. TRUE makes each one redraw.
        case BN_KILLFOCUS: UpdateDefaultButton(); break;
        default: break;
    }
}

void FormWindow::UpdateDefaultButton() {
    // The default frame shows which button Enter presses.
    const int enterButton = events_.DefaultButton();
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        if (design_.components[i].kind != TComponentKind::BitBtn) continue;
        const bool isDefault = static_cast<int>(i) == enterButton;
        SendMessageW(controls_[i].hwnd, BM_SETSTYLE,
                     (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | BS_NOTIFY, TRUE);
    }
}

void FormWindow::OnHorizontalScroll(HWND control, int request) {
    const int component = ComponentOf(control);
    if (component < 0) return;
    const TComponentDesign& design = design_.components[static_cast<std::size_t>(component)];
    if (design.kind != TComponentKind::ScrollBar) return;
    // Starts from the current position. Line and page steps may go past min or max, and
    // SetControlValue leaves it to the control to clamp. The scroll bar does not move its own
    // thumb, so every accepted request ends in SetControlValue. Requests not listed here, such as
    // the end of a scroll, change nothing.
    int position = GetScrollPos(control, SB_CTL);
    switch (request) {
        case SB_LINELEFT: position -= design.smallChange; break;
        case SB_LINERIGHT: position += design.smallChange; break;
        case SB_PAGELEFT: position -= design.largeChange; break;
        case SB_PAGERIGHT: position += design.largeChange; break;
        case SB_LEFT: position = design.min; break;
        case SB_RIGHT: position = design.max; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            SCROLLINFO info{};
            info.cbSize = sizeof info;
            info.fMask = SIF_TRACKPOS;
            GetScrollInfo(control, SB_CTL, &info);
            // While the thumb is dragged, the position is read from the tracking position, which
            // gives the full integer value instead of the 16-bit one in wParam.
            position = info.nTrackPos;
            break;
        }
        default: return;
    }
    SetControlValue(component, position);
}

void FormWindow::OnPaint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd_, &paint);
    // Repaints the last frame only when it came from a DIB. After a frame sent from plain memory,
    // only the erased background shows until the next Present.
    if (DibMemory* dib = presentedPixels_ ? port_.DibOf(presentedPixels_) : nullptr) {
        BitBlt(dc, presentedRect_.left, presentedRect_.top, presentedRect_.width,
               presentedRect_.height, dib->Dc(), 0, 0, SRCCOPY);
    }
    EndPaint(hwnd_, &paint);
}

}  // namespace nuvo::win32
