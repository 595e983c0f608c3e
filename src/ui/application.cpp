/*
 * Runs the form-based UI on a PlatformPort: forms are adopted in creation order, the first
 * becoming the main form, and Run alternates dispatching pending events with the idle hook,
 * waiting for an event only when the hook reports done.
 */
#include "ui/application.h"

#include "ui/forms.h"
#include "ui/sysutils.h"

namespace nuvo {

TApplication::TApplication(PlatformPort& port) : port_(port) {}

// Forms go in reverse order of creation, each destroying its platform window.
TApplication::~TApplication() {
    while (!forms_.empty()) forms_.pop_back();
}

void TApplication::AdoptForm(std::unique_ptr<TForm> form) {
    TForm& created = *form;
    forms_.push_back(std::move(form));
    created.AfterConstruction();
    // Only the first adopted form becomes the main form; later forms never replace it.
    if (mainForm_ == nullptr) mainForm_ = &created;
}

void TApplication::Run() {
    if (mainForm_ == nullptr) return;
    mainForm_->Show();
    while (!terminated_) {
        port_.DispatchPendingEvents();
        // The flag is checked after each step so a Terminate from a handler or the idle hook ends
        // the loop before it could block in WaitForEvent.
        if (terminated_) break;
        bool done = true;
        if (OnIdle) OnIdle(done);
        if (terminated_) break;
        if (done) port_.WaitForEvent();
    }
}

void TApplication::ProcessMessages() { port_.DispatchPendingEvents(); }

void TApplication::Terminate() { terminated_ = true; }

std::string TApplication::Title() { return ApplicationTitleFromPath(port_.ModuleFileName()); }

void TApplication::ShowException(const std::exception& error) {
    std::string message = error.what();
    // An empty message becomes ".".
    if (message.empty() || message.back() != '.') message += '.';
    if (mainForm_ != nullptr) {
        mainForm_->Window().ShowMessageBox(message, Title(), TMessageBoxIcon::Error);
    } else {
        port_.ShowMessageBox(message, Title(), TMessageBoxIcon::Error);
    }
}

std::string ApplicationTitleFromPath(std::string_view modulePath) {
    // E.g. "/opt/saver/NUVO_K48.bin" keeps "NUVO_K48", the part after the last separator and
    // before its first dot, and becomes "Nuvo_k48".
    const std::size_t slash = modulePath.find_last_of("\\/:");
    std::string_view name = slash == std::string_view::npos ? modulePath : modulePath.substr(slash + 1);
    name = name.substr(0, name.find('.'));
    if (name.empty()) return {};
    // The first character stays as it is, whatever its length in UTF-8.
    std::size_t firstLength = 1;
    // Skips UTF-8 continuation bytes (10xxxxxx) so a multibyte first character is kept whole.
    while (firstLength < name.size() && (static_cast<unsigned char>(name[firstLength]) & 0xC0) == 0x80)
        ++firstLength;
    std::string title(name.substr(0, firstLength));
    for (char c : name.substr(firstLength))
        title += AsciiLowerCase(c);
    return title;
}

}  // namespace nuvo
