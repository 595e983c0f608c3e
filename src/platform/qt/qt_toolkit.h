// How the program sets Qt up, shared by the program and the test fixtures that must look
// the same: the process settings, the font with Japanese glyphs, the error box.
#pragma once

#include <QFont>
#include <QMessageBox>
#include <QString>

#include <memory>
#include <string_view>

namespace nuvo::qt {

// Before the QApplication exists: X11 (or "wayland" for the dialog in a Wayland session),
// and no scaling (the program works in screen pixels: the saver covers them one to one and
// the dialog has its designed pixel size).
void PrepareQt(const char* platform = "xcb");
// Once the QApplication exists.
void ConfigureQt();
// A fatal Qt error (its platform plugin cannot connect to the display, which may vanish
// between our check and Qt's start) ends the program with one line on stderr and status
// 1, not an abort with a core dump.
void EndWithStatusOneOnQtFatal();

inline QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The family the windows use; the designs name a Windows font that means nothing here.
QFont JapaneseFont(int pixelHeight);

// The error box: the icon, the text, one OK button. Owned by a window, it disables that
// window while it shows; without one, the whole program.
std::unique_ptr<QMessageBox> CreateErrorBox(QWidget* owner, const QString& text,
                                            const QString& title);

// The error box for a program that runs without Qt until then: Qt is started for the box
// (on the display of the command line's environment) and the box shown until the user
// closes it or `closeDescriptor` (-1: none) becomes readable.
void ShowErrorBoxWithQt(int& argc, char** argv, std::string_view text, std::string_view title,
                        int closeDescriptor);

}  // namespace nuvo::qt
