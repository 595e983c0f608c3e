/*
 * Runs a private KDE Plasma session for end-to-end tests: a D-Bus session bus and a virtual
 * kwin_wayland with its own runtime directory and home. The constructor starts the bus first,
 * because the compositor and every later program get the bus address through Environment. Tests
 * then start programs in the session, put a picture on an output with swaybg, send input through
 * kde_fake_input, and read an output back through KWin's ScreenShot2 D-Bus call. Capture returns
 * an empty Picture on any failure, so the wait loops built on it simply keep polling. The
 * destructor stops the backgrounds, then the compositor, then the bus.
 */
#include "kde_session.h"

#include <signal.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "support/picture_file.h"

namespace nuvo::desktop_test {
namespace {

// The compositor is told to use this socket name, and Environment gives it to every program as
// WAYLAND_DISPLAY, so both always match.
constexpr const char* kSocket = "wayland-0";

// True once something accepts connections on this Unix socket.
bool Listening(const std::filesystem::path& path) {
    // Tries a throwaway connection and closes it at once; connect fails until the server has bound
    // and listens. The zeroed address keeps a truncated path null-terminated.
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
    // The runtime directory is owner-only (0700), like a real XDG_RUNTIME_DIR.
    std::filesystem::permissions(RuntimeDir(), std::filesystem::perms::owner_all);
    std::filesystem::create_directories(Home() / "config");
    std::filesystem::create_directories(Pictures());

    const std::filesystem::path busSocket = RuntimeDir() / "bus";
    // Kept so that Environment and Capture reach this session's bus and not the caller's.
    busAddress_ = "unix:path=" + busSocket.string();
    // Services the bus starts (the portal and its KDE backend) get the bus's environment,
    // so the session's variables are set here rather than with
    // dbus-update-activation-environment afterwards.
    bus_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + busAddress_},
        Environment({"QT_QPA_PLATFORM=wayland"}));
    if (!WaitUntil([&] { return Listening(busSocket); }, 10s)) throw std::runtime_error("no session bus");

    // The installed binary carries a file capability that an unprivileged container cannot
    // grant, so exec fails; a copy carries none.
    const std::filesystem::path kwin = Home() / "kwin_wayland";
    // copy_file with default options throws if the copy already exists, so each session needs a
    // Home of its own.
    std::filesystem::copy_file("/usr/bin/kwin_wayland", kwin);
    compositor_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{kwin.string(), "--virtual", "--width", std::to_string(width), "--height",
                                 std::to_string(height), "--output-count", std::to_string(outputs), "--socket",
                                 kSocket, "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities"},
        Environment({"WAYLAND_DISPLAY", "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1",
                     "KWIN_WAYLAND_NO_PERMISSION_CHECKS=1"}));
    // The wait also ends if kwin exits early; the second Running check tells a started compositor
    // from one that died.
    if (!WaitUntil([&] { return Listening(RuntimeDir() / kSocket) || !compositor_->Running(); }, 20s) ||
        !compositor_->Running()) {
        throw std::runtime_error("kwin_wayland did not start");
    }
}

KdeSession::~KdeSession() {
    // The swaybg clients end before the compositor they draw on, and the bus goes last.
    backgrounds_.clear();
    compositor_->Terminate(5s);
    bus_->Terminate(5s);
}

std::vector<std::string> KdeSession::Environment(const std::vector<std::string>& overrides) const {
    std::vector<std::string> variables{"WAYLAND_DISPLAY=" + std::string(kSocket),
                                       "XDG_RUNTIME_DIR=" + RuntimeDir().string(),
                                       "DBUS_SESSION_BUS_ADDRESS=" + busAddress_,
                                       "XDG_CURRENT_DESKTOP=KDE",
                                       "HOME=" + Home().string(),
                                       "XDG_CONFIG_HOME=" + (Home() / "config").string(),
                                       "DISPLAY"};
    for (std::string& option : test_support::SanitizerOptionsForPrograms(NUVO_QT_LEAK_SUPPRESSIONS)) {
        variables.push_back(std::move(option));
    }
    // Overrides come after the base variables and the sanitizer options.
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
    // Each call runs one kde_fake_input process to completion; a nonzero status, or no exit within
    // 20 s, throws.
    ChildProcess input(std::move(command), Environment());
    if (input.WaitForExit(20s) != 0) throw std::runtime_error("kde_fake_input failed");
}

void KdeSession::ShowPicture(const std::string& output, const Picture& picture) {
    // The counter gives every picture its own file, so an earlier swaybg's image is never
    // overwritten; the files live in Home, not in Pictures(), which tests expect to stay empty.
    const auto file = Home() / ("picture-" + std::to_string(++pictures_) + ".ppm");
    test_support::SavePicture(picture, file);
    backgrounds_.push_back(std::make_unique<ChildProcess>(
        std::vector<std::string>{"swaybg", "--output", output, "--image", file.string(), "--mode", "fill"},
        Environment()));
    // Throws unless KWin's own capture shows exactly this picture within 10 s.
    if (!WaitUntil([&] { return Capture(output) == picture; }, 10s)) {
        throw std::runtime_error("the picture did not appear on " + output);
    }
}

Picture KdeSession::Capture(const std::string& output) {
    GError* error = nullptr;
    // A fresh connection each call, released before returning on every path.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        busAddress_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!bus) {
        g_error_free(error);
        return {};
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        g_object_unref(bus);
        return {};
    }
    // The list owns the write end from here on, so once it is unreferenced only KWin holds a
    // writer, and the read loop below sees end of file when KWin closes it.
    GUnixFDList* descriptors = g_unix_fd_list_new_from_array(&ends[1], 1);  // takes the write end
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    // Arguments are the output name, empty options and handle 0, the first descriptor of the list;
    // the call times out after 10000 ms.
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        bus, "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureScreen",
        g_variant_new("(sa{sv}h)", output.c_str(), &options, 0), G_VARIANT_TYPE("(a{sv})"),
        G_DBUS_CALL_FLAGS_NONE, 10000, descriptors, nullptr, nullptr, &error);
    g_object_unref(descriptors);
    g_object_unref(bus);
    if (!reply) {
        g_error_free(error);
        // Only the read end is still ours to close; the write end went with the list.
        close(ends[0]);
        return {};
    }
    // Keys missing from the reply leave zeros, which the size check rejects.
    guint32 width = 0, height = 0, stride = 0;
    GVariant* results = g_variant_get_child_value(reply, 0);
    g_variant_lookup(results, "width", "u", &width);
    g_variant_lookup(results, "height", "u", &height);
    g_variant_lookup(results, "stride", "u", &stride);
    g_variant_unref(results);
    g_variant_unref(reply);
    // KWin writes the pixels after its answer: 32-bit words, blue first (QImage's RGB32 or
    // ARGB32), `stride` bytes a row.
    std::string bytes;
    char buffer[65536];
    // Reads to end of file, retrying after EINTR and giving up on any other error.
    for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    close(ends[0]);
    // Rejects short data: 640 by 480 needs a stride of at least 2560 and at least 2560 * 480 =
    // 1228800 bytes.
    if (width == 0 || stride < width * 4 || bytes.size() < static_cast<std::size_t>(stride) * height) return {};
    Picture picture{static_cast<int>(width), static_cast<int>(height), {}};
    for (guint32 y = 0; y < height; ++y) {
        for (guint32 x = 0; x < width; ++x) {
            const auto* pixel = reinterpret_cast<const unsigned char*>(bytes.data()) + y * stride + x * 4;
            // Bytes 0x56 0x34 0x12 0xFF give 0x123456; the fourth byte is dropped.
            picture.pixels.push_back(std::uint32_t{pixel[2]} << 16 | std::uint32_t{pixel[1]} << 8 | pixel[0]);
        }
    }
    return picture;
}

void KdeSession::KillCompositor() {
    // SIGKILL leaves the compositor no chance to tidy up, as in a crash; the wait reaps it.
    kill(compositor_->Pid(), SIGKILL);
    compositor_->WaitForExit(5s);
}

}  // namespace nuvo::desktop_test
