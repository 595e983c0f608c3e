#include "platform/qt/qt_toolkit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <vector>

namespace nuvo::qt {

// The size of the dialog's font, used for the error box as well.
constexpr int kBoxFontHeight = 13;

void PrepareQt(const char* platform) {
    qputenv("QT_QPA_PLATFORM", platform);
    // The frame wait sleeps on the glib main context that Qt's X11 event thread wakes.
    qunsetenv("QT_NO_GLIB");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
}

namespace {

QtMessageHandler handlerBeforeOurs = nullptr;

// What Qt says while it connects to the display: shown once the application is up, dropped
// when the start fails, which then ends with one line.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
bool applicationUp = false;
std::vector<HeldMessage> heldWhileStarting;

void PassOn(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (handlerBeforeOurs != nullptr) handlerBeforeOurs(type, context, message);
}

}  // namespace

void ConfigureQt() {
    applicationUp = true;
    for (const HeldMessage& held : heldWhileStarting) {
        PassOn(held.type, QMessageLogContext(nullptr, 0, nullptr, held.category.constData()), held.text);
    }
    heldWhileStarting.clear();
    QCoreApplication::setApplicationName("nuvo_k48");
    // Each mouse movement counts (the saver ends on the third), so Qt must not merge them.
    // (Set after construction, which gives the attribute its X11 default.)
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
}

void EndWithStatusOneOnQtFatal() {
    handlerBeforeOurs = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (type != QtFatalMsg) {
            if (applicationUp) {
                PassOn(type, context, message);
            } else {
                heldWhileStarting.push_back({type, QByteArray(context.category), message});
            }
            return;
        }
        // Qt's message may go on with advice over several lines; the first says what failed.
        std::fprintf(stderr, "nuvo_k48: %s\n", message.section('\n', 0, 0).toLocal8Bit().constData());
        _exit(1);
    });
}

QFont JapaneseFont(int pixelHeight) {
    QFont font("Noto Sans CJK JP");
    font.setPixelSize(pixelHeight);
    return font;
}

std::unique_ptr<QMessageBox> CreateErrorBox(QWidget* owner, const QString& text,
                                            const QString& title) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, title, text, QMessageBox::Ok,
                                             owner);
    box->setFont(JapaneseFont(kBoxFontHeight));
    box->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    return box;
}

void ShowErrorBoxWithQt(int& argc, char** argv, std::string_view text, std::string_view title,
                        int closeDescriptor) {
    std::optional<QApplication> application;
    if (QCoreApplication::instance() == nullptr) {
        PrepareQt();
        EndWithStatusOneOnQtFatal();
        application.emplace(argc, argv);
        ConfigureQt();
    }
    const auto box = CreateErrorBox(nullptr, FromUtf8(text), FromUtf8(title));
    std::optional<QSocketNotifier> closeRequest;
    if (closeDescriptor >= 0) {
        closeRequest.emplace(closeDescriptor, QSocketNotifier::Read);
        QObject::connect(&*closeRequest, &QSocketNotifier::activated, box.get(), &QDialog::reject);
    }
    box->exec();
}

}  // namespace nuvo::qt
