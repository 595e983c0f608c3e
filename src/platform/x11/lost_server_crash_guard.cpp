#include "platform/x11/lost_server_crash_guard.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace nuvo::x11 {
namespace {

// The local socket of the display (":N", ":N.S", "unix:N"), filled in before the guard is
// installed so that the handler only reads it.
sockaddr_un serverSocket{};

bool LocalSocketOf(const char* display, sockaddr_un& address) {
    if (display == nullptr) return false;
    std::string name = display;
    if (name.rfind("unix:", 0) == 0) name.erase(0, 4);
    if (name.empty() || name[0] != ':') return false;
    const std::string number = name.substr(1, name.find('.') - 1);  // npos - 1 takes the rest
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
    const std::string path = "/tmp/.X11-unix/X" + number;
    if (path.size() >= sizeof address.sun_path) return false;
    address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Only async-signal-safe calls: socket, connect, close, write, _exit, sigaction.
void OnCrash(int) {
    const int probe = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool serverAnswers =
        probe >= 0 && connect(probe, reinterpret_cast<const sockaddr*>(&serverSocket), sizeof serverSocket) == 0;
    if (probe >= 0) close(probe);
    if (!serverAnswers) {
        static const char kLine[] = "nuvo_k48: lost the connection to the X display\n";
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kLine, sizeof kLine - 1);
        _exit(1);
    }
    // Not ours to explain: the faulting instruction runs again and crashes as it would have.
    struct sigaction fallback{};
    fallback.sa_handler = SIG_DFL;
    sigaction(SIGSEGV, &fallback, nullptr);
}

}  // namespace

LostServerCrashGuard::LostServerCrashGuard() {
    if (!LocalSocketOf(std::getenv("DISPLAY"), serverSocket)) return;
    struct sigaction action{};
    action.sa_handler = OnCrash;
    sigemptyset(&action.sa_mask);
    installed_ = sigaction(SIGSEGV, &action, &previous_) == 0;
}

LostServerCrashGuard::~LostServerCrashGuard() {
    if (installed_) sigaction(SIGSEGV, &previous_, nullptr);
}

}  // namespace nuvo::x11
