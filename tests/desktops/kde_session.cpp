#include "kde_session.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace nuvo::desktop_test {
namespace {

constexpr const char* kSocket = "wayland-0";

// True once something accepts connections on this Unix socket.
bool Listening(const std::filesystem::path& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

}  // namespace

KdeSession::KdeSession(int width, int height, int outputs) {
    std::filesystem::create_directories(RuntimeDir());
    std::filesystem::permissions(RuntimeDir(), std::filesystem::perms::owner_all);
    std::filesystem::create_directories(Home() / "config");

    const std::filesystem::path busSocket = RuntimeDir() / "bus";
    busAddress_ = "unix:path=" + busSocket.string();
    bus_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + busAddress_},
        Environment());
    if (!WaitUntil([&] { return Listening(busSocket); }, 10s)) throw std::runtime_error("no session bus");

    // The installed binary carries a file capability that an unprivileged container cannot
    // grant, so exec fails; a copy carries none.
    const std::filesystem::path kwin = Home() / "kwin_wayland";
    std::filesystem::copy_file("/usr/bin/kwin_wayland", kwin);
    compositor_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{kwin.string(), "--virtual", "--width", std::to_string(width), "--height",
                                 std::to_string(height), "--output-count", std::to_string(outputs), "--socket",
                                 kSocket, "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities"},
        Environment({"WAYLAND_DISPLAY", "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1",
                     "KWIN_WAYLAND_NO_PERMISSION_CHECKS=1"}));
    if (!WaitUntil([&] { return Listening(RuntimeDir() / kSocket) || !compositor_->Running(); }, 20s) ||
        !compositor_->Running()) {
        throw std::runtime_error("kwin_wayland did not start");
    }
}

KdeSession::~KdeSession() {
    compositor_->Terminate(5s);
    bus_->Terminate(5s);
}

std::vector<std::string> KdeSession::Environment(const std::vector<std::string>& overrides) const {
    std::vector<std::string> variables{"WAYLAND_DISPLAY=" + std::string(kSocket),
                                       "XDG_RUNTIME_DIR=" + RuntimeDir().string(),
                                       "DBUS_SESSION_BUS_ADDRESS=" + busAddress_,
                                       "HOME=" + Home().string(),
                                       "XDG_CONFIG_HOME=" + (Home() / "config").string(),
                                       "DISPLAY"};
    variables.insert(variables.end(), overrides.begin(), overrides.end());
    return test_support::EnvironmentWith(variables);
}

std::unique_ptr<ChildProcess> KdeSession::StartProgram(const std::vector<std::string>& arguments,
                                                       const std::vector<std::string>& overrides) {
    std::vector<std::string> command{NUVO_K48_PROGRAM};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return std::make_unique<ChildProcess>(std::move(command), Environment(overrides));
}

void KdeSession::Input(const std::vector<std::string>& actions) {
    std::vector<std::string> command{NUVO_KDE_FAKE_INPUT_PROGRAM};
    command.insert(command.end(), actions.begin(), actions.end());
    ChildProcess input(std::move(command), Environment());
    if (input.WaitForExit(20s) != 0) throw std::runtime_error("kde_fake_input failed");
}

void KdeSession::KillCompositor() {
    kill(compositor_->Pid(), SIGKILL);
    compositor_->WaitForExit(5s);
}

}  // namespace nuvo::desktop_test
