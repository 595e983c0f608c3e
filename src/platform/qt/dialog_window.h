// A dialog form's top-level window in Qt widgets, built from the form's design, with its
// native controls. (The saver's surface is never a Qt window.)
#pragma once

#include <QWidget>

#include <memory>
#include <vector>

#include "ui/form_design.h"
#include "ui/platform_port.h"

class QButtonGroup;
class QRadioButton;

namespace nuvo::qt {

class DialogWindow : public QWidget {
public:
    DialogWindow(const TFormDesign& design, WindowEvents& events);
    ~DialogWindow() override;

    // After this no event reaches the form library any more (the form is going away).
    void StopEvents() { events_ = nullptr; }

    // Asks the form library to close the form, as the close box does.
    void RequestClose() {
        if (events_) events_->CloseRequested();
    }

    void SetBounds(TRect bounds);
    void ShowForm();
    void SetCursorHidden(bool hidden);

    // Shows the bitmap at once; the window shows it again on exposure until the next one.
    // The bitmap must outlive the window.
    void Present(TRect clientRect, const TBitmap& bitmap);

    int ControlValue(int component) const;
    void SetControlValue(int component, int value);
    int FocusedComponent() const;
    void FocusComponent(int component);
    TPoint CursorPosition() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct Control {
        QWidget* widget = nullptr;            // null for images, which the window paints
        std::vector<QRadioButton*> items;     // radio group items, top to bottom
        QButtonGroup* group = nullptr;
    };

    void BuildControls();
    Control BuildControl(int index, const TComponentDesign& component);

    const TFormDesign& design_;
    WindowEvents* events_;
    std::vector<Control> controls_;
    const TBitmap* presented_ = nullptr;
    TRect presentedRect_;
};

}  // namespace nuvo::qt
