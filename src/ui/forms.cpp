/*
 * Puts the form library's behaviour on top of a platform window: drawing on image bitmaps, reading
 * and setting native control values, and turning raw window events into focus moves, button clicks
 * and handler calls. A TForm builds one control per component of its design, indexed by design
 * position, then asks the port for its window, which reports events back through the WindowEvents
 * methods here. Keys pass through KeyDown or KeyUp, then KeyPressed, where dialog keys are tried
 * before OnKeyDown. Every user handler runs inside Guarded, so a std::exception it throws goes to
 * the application's error display instead of up into the platform's dispatch.
 */
#include "ui/forms.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace nuvo {

// --- TCanvas ---------------------------------------------------------------------------

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    const int left = std::max(x1, 0);
    const int right = std::min(x2, bitmap_.Width());
    const int top = std::max(y1, 0);
    const int bottom = std::min(y2, bitmap_.Height());
    if (left >= right) return;  // so x2 > 0 and x2 - 1 below cannot overflow
    // Edge rows are tested against the unclipped y1 and y2, so a rectangle starting above the
    // bitmap has no top line. For (0,0,4,4), rows 0 and 3 are all pen; rows 1 and 2 get brush,
    // then pen at columns 0 and 3.
    for (int y = top; y < bottom; ++y) {
        std::uint32_t* row = bitmap_.Row(y);
        const bool edgeRow = y == y1 || y == y2 - 1;
        std::fill(row + left, row + right, edgeRow ? Pen.Color : Brush.Color);
        if (edgeRow) continue;
        // Side pixels are drawn only if that side lies inside the bitmap; a clipped side is left
        // in brush colour.
        if (x1 >= left) row[x1] = Pen.Color;
        if (x2 <= right) row[x2 - 1] = Pen.Color;
    }
}

void TCanvas::CopyFrom(const TCanvas& source, int destX, int destY, int width, int height,
                       int sourceX, int sourceY) {
    const TBitmap& from = source.bitmap_;
    // ClipCopy trims the region to both bitmaps; when it yields nothing, nothing is copied.
    const std::optional<ClippedCopy> copy =
        ClipCopy(bitmap_, from, destX, destY, width, height, sourceX, sourceY);
    if (!copy) return;
    // One memmove per row, each row width pixels of 32 bits.
    for (int row = 0; row < copy->height; ++row) {
        std::memmove(bitmap_.Row(copy->destY + row) + copy->destX,
                     from.Row(copy->sourceY + row) + copy->sourceX,
                     static_cast<std::size_t>(copy->width) * sizeof(std::uint32_t));
    }
}

// --- components --------------------------------------------------------------------------

TControl::TControl(TForm& owner, int index, const TComponentDesign& design)
    : owner_(owner), index_(index), design_(design), bounds_(design.bounds) {}

PlatformPort& TControl::Port() { return owner_.Application().Port(); }
PlatformWindow& TControl::Window() { return owner_.Window(); }

TCanvas& TImage::Canvas() {
    if (!canvas_) {
        // Made once, at the size the image has on the first call; later SetWidth or SetHeight do
        // not resize it. Visible images get display memory through the window; hidden ones get the
        // port's plain bitmap memory.
        bitmap_.emplace(Width(), Height(), Visible() ? Window().CreateDisplayBitmapMemory(Width(), Height())
                                                     : Port().CreateBitmapMemory(Width(), Height()));
        canvas_.emplace(*bitmap_);
    }
    return *canvas_;
}

void TImage::Refresh() {
    // Does nothing before Canvas has been called or while the image is hidden.
    if (bitmap_ && Visible()) Window().Present(BoundsRect(), *bitmap_);
}

TRadioGroup::TRadioGroup(TForm& owner, int index, const TComponentDesign& design)
    : TControl(owner, index, design) {}

// Read from the native control each time rather than kept here.
int TRadioGroup::ItemIndex() { return Window().ControlValue(Index()); }

void TRadioGroup::SetItemIndex(int value) {
    // With three items, 5 becomes 2 and -4 becomes -1; with no items every value becomes -1.
    value = std::clamp(value, -1, ItemCount() - 1);
    Window().SetControlValue(Index(), value);
}

TScrollBar::TScrollBar(TForm& owner, int index, const TComponentDesign& design)
    : TControl(owner, index, design) {}

int TScrollBar::Position() { return Window().ControlValue(Index()); }

void TScrollBar::SetPosition(int value) {
    // std::clamp needs Min() <= Max() in the design.
    Window().SetControlValue(Index(), std::clamp(value, Min(), Max()));
}

TCheckBox::TCheckBox(TForm& owner, int index, const TComponentDesign& design)
    : TControl(owner, index, design) {}

bool TCheckBox::Checked() { return Window().ControlValue(Index()) != 0; }

void TCheckBox::SetChecked(bool value) { Window().SetControlValue(Index(), value ? 1 : 0); }

void TBitBtn::Click() {
    if (OnClick) OnClick();
}

// --- TForm -------------------------------------------------------------------------------

namespace {

std::unique_ptr<TControl> MakeControl(TForm& form, int index, const TComponentDesign& design) {
    switch (design.kind) {
        case TComponentKind::Image: return std::make_unique<TImage>(form, index, design);
        case TComponentKind::Label: return std::make_unique<TLabel>(form, index, design);
        case TComponentKind::RadioGroup: return std::make_unique<TRadioGroup>(form, index, design);
        case TComponentKind::ScrollBar: return std::make_unique<TScrollBar>(form, index, design);
        case TComponentKind::CheckBox: return std::make_unique<TCheckBox>(form, index, design);
        case TComponentKind::BitBtn: return std::make_unique<TBitBtn>(form, index, design);
    }
    // Reached only for a kind value outside the listed enumerators.
    throw std::logic_error("unknown component kind");
}

}  // namespace

TForm::TForm(TApplication& application, const TFormDesign& design)
    : application_(application), design_(design), bounds_(design.bounds) {
    // The component's index is its position in the design, the same number the platform window
    // uses for its native controls.
    for (std::size_t i = 0; i < design.components.size(); ++i) {
        components_.push_back(MakeControl(*this, static_cast<int>(i), design.components[i]));
        const TComponentDesign& d = design.components[i];
        if (d.tabOrder >= 0 && d.visible && d.enabled) tabStops_.push_back(static_cast<int>(i));
    }
    // Stable, so components with equal tabOrder keep their design order.
    std::ranges::stable_sort(tabStops_, {}, [&](int component) {
        return design.components[static_cast<std::size_t>(component)].tabOrder;
    });
    // Created after every component exists, since the window may call back into the form while it
    // is made; window_ is still null until this returns.
    window_ = application_.Port().CreateFormWindow(design_, *this);
    // Needs the window for its frame margins. Example: screen 1920x1080 at (0,0), client 400x300,
    // margins 8, 8, 31, 8 give outer 416x339 and a client at (760, 401).
    if (design_.screenCenter) CentreOnScreen();
}

// The outer frame goes to the middle of the primary screen where the platform knows the
// frame before showing (Windows draws its own). Where a window manager adds it after the
// window shows, its size is not known yet; the margins are zero and the client area is
// centred instead.
void TForm::CentreOnScreen() {
    const TRect screen = application_.Port().PrimaryScreen();
    const TFrameMargins frame = window_->FrameMargins();
    const int outerWidth = bounds_.width + frame.left + frame.right;
    const int outerHeight = bounds_.height + frame.top + frame.bottom;
    SetBounds(screen.left + (screen.width - outerWidth) / 2 + frame.left,
              screen.top + (screen.height - outerHeight) / 2 + frame.top, bounds_.width, bounds_.height);
}

// window_ is declared after components_, so the window and its native controls go before the
// control objects.
TForm::~TForm() = default;

void TForm::SetBounds(int left, int top, int width, int height) {
    bounds_ = {left, top, width, height};
    window_->SetBounds(bounds_);
}

void TForm::Show() {
    window_->Show();
    if (!tabStops_.empty() && window_->FocusedComponent() < 0) window_->FocusComponent(tabStops_.front());
    // The first move reported at this spot is then ignored; when the platform gives no position,
    // the first move always passes.
    lastMouseAt_ = window_->CursorPosition();
}

void TForm::Close() {
    // caHide is the default; a handler keeps the form open by setting caNone.
    TCloseAction action = TCloseAction::caHide;
    if (OnClose) OnClose(action);
    if (action == TCloseAction::caNone) return;
    // The program's forms are all main windows: closing one ends the application.
    if (application_.MainForm() == this) application_.Terminate();
}

int TForm::ComponentIndexOrThrow(std::string_view name) const {
    const int index = ComponentIndex(design_, name);
    if (index < 0) throw std::logic_error("no component named " + std::string(name));
    return index;
}

TBitBtn* TForm::ButtonAt(int component) {
    // -1, any index past the end and any component that is not a button all give null.
    if (component < 0 || component >= static_cast<int>(components_.size())) return nullptr;
    return dynamic_cast<TBitBtn*>(components_[static_cast<std::size_t>(component)].get());
}

template <class F>
void TForm::Guarded(F&& handler) {
    // Only std::exception is caught; anything else propagates to the caller.
    try {
        handler();
    } catch (const std::exception& error) {
        application_.ShowException(error);
    }
}

void TForm::AfterConstruction() {
    Guarded([&] {
        if (OnCreate) OnCreate();
    });
    // Runs even when OnCreate threw, since Guarded has handled the error.
    if (design_.visible) Show();
}

void TForm::SelectNextControl(bool forward) {
    if (tabStops_.empty()) return;
    const auto at = std::ranges::find(tabStops_, window_->FocusedComponent());
    const auto count = static_cast<std::ptrdiff_t>(tabStops_.size());
    std::ptrdiff_t next;
    if (at == tabStops_.end()) {
        // Focus on no tab stop: forward starts at the first, backward at the last.
        next = forward ? 0 : count - 1;
    } else {
        // Adding count - 1 instead of subtracting 1 keeps the remainder non-negative: with 3
        // stops, backward from position 0 gives (0 + 2) % 3 = 2.
        next = ((at - tabStops_.begin()) + (forward ? 1 : count - 1)) % count;
    }
    window_->FocusComponent(tabStops_[static_cast<std::size_t>(next)]);
}

bool TForm::DialogKey(TKeyCode key, TShiftState shift) {
    if (key == keys::vkTab && !shift.ctrl && !shift.alt) {
        SelectNextControl(!shift.shift);
        return true;
    }
    // Ctrl or Alt with any key other than Tab is left to the handler and the native controls.
    if (shift.ctrl || shift.alt) return false;
    // Arrows work in radio groups even with Shift; Shift does block Enter and Esc below.
    if (MoveRadioSelection(key)) return true;
    if (shift.shift) return false;
    TBitBtn* target = nullptr;
    if (key == keys::vkReturn) {
        target = ButtonAt(DefaultButton());
    } else if (key == keys::vkEscape) {
        // The first cancel button in design order is pressed.
        for (std::size_t i = 0; target == nullptr && i < components_.size(); ++i) {
            TBitBtn* button = ButtonAt(static_cast<int>(i));
            if (button != nullptr && button->Cancel()) target = button;
        }
    }
    if (target == nullptr) return false;
    target->Click();
    return true;
}

bool TForm::MoveRadioSelection(TKeyCode key) {
    int step = 0;
    if (key == keys::vkDown || key == keys::vkRight) step = 1;
    if (key == keys::vkUp || key == keys::vkLeft) step = -1;
    const int focused = window_->FocusedComponent();
    if (step == 0 || focused < 0) return false;
    auto* group = dynamic_cast<TRadioGroup*>(components_[static_cast<std::size_t>(focused)].get());
    if (group == nullptr || group->ItemCount() == 0) return false;
    // From -1 (nothing selected) both Down and Up select item 0, because the result is clamped
    // from 0 rather than -1.
    group->SetItemIndex(std::clamp(group->ItemIndex() + step, 0, group->ItemCount() - 1));
    window_->FocusComponent(focused);  // the focus follows the selected item
    return true;
}

// The focused button takes Enter; otherwise the designed default does.
int TForm::DefaultButton() {
    // A platform may ask while the window is still being made.
    const int focused = window_ != nullptr ? window_->FocusedComponent() : -1;
    if (ButtonAt(focused) != nullptr) return focused;
    for (std::size_t i = 0; i < components_.size(); ++i) {
        const TBitBtn* button = ButtonAt(static_cast<int>(i));
        if (button != nullptr && button->Default()) return static_cast<int>(i);
    }
    return -1;
}

void TForm::MouseMove(int x, int y, TShiftState shift) {
    const TPoint at{x, y};
    // An empty lastMouseAt_ never equals a point, so the move is reported.
    if (lastMouseAt_ == at) return;  // a platform's report of a pointer that stayed put
    lastMouseAt_ = at;
    Guarded([&] {
        if (OnMouseMove) OnMouseMove(shift, x, y);
    });
}

void TForm::MouseDown(TMouseButton button, int x, int y, TShiftState shift) {
    // A button pressed while Shift is held means letting Shift go is no Shift key press.
    shiftAlone_ = false;
    Guarded([&] {
        if (OnMouseDown) OnMouseDown(button, shift, x, y);
    });
}

bool TForm::KeyDown(TKeyCode key, TShiftState shift) {
    if (key == keys::vkShift) {
        if (!shiftHeld_) shiftAlone_ = true;  // a held Shift repeats its key-down
        shiftHeld_ = true;
        // The Shift key-down reaches neither DialogKey nor OnKeyDown; only KeyUp may report it.
        return false;  // no key press (yet): the focused control sees Shift go down
    }
    shiftAlone_ = false;
    return KeyPressed(key, shift);
}

void TForm::KeyUp(TKeyCode key, TShiftState shift) {
    if (key != keys::vkShift) return;
    // Both flags are cleared whatever happens, so the next Shift press starts fresh.
    const bool pressedAlone = shiftHeld_ && shiftAlone_;
    shiftHeld_ = false;
    shiftAlone_ = false;
    if (!pressedAlone) return;
    // The key is reported with shift set, even if the platform's state for the release lacks it.
    shift.shift = true;
    KeyPressed(keys::vkShift, shift);
}

bool TForm::KeyPressed(TKeyCode key, TShiftState shift) {
    bool used = false;
    Guarded([&] {
        if (DialogKey(key, shift)) {
            used = true;
        } else if (design_.keyPreview && OnKeyDown) {
            TKeyCode handlerKey = key;
            OnKeyDown(handlerKey, shift);
            used = handlerKey == 0;  // a handler clears the key to swallow it
        }
    });
    return used;
}

void TForm::ControlClicked(int component) {
    Guarded([&] {
        // Clicks on components that are not buttons are ignored.
        if (TBitBtn* button = ButtonAt(component)) button->Click();
    });
}

void TForm::CloseRequested() {
    // Guarded so that an exception from OnClose is shown and the window stays as it is.
    Guarded([&] { Close(); });
}

}  // namespace nuvo
