/*
 * Runs a headless gnome-shell for the tests and drives it over its own session bus. Start
 * launches, under setsid, a script that brings up a private system bus, then a session bus through
 * dbus-run-session, and execs the shell inside it. It then waits for the shell's log line, reads
 * the bus address the script wrote and opens a GDBus connection that every later call goes through
 * via Call. Stop ends the connection and the whole process group; it runs after a failed start and
 * in the destructor. The input methods need StartInput first.
 */
#include "gnome/gnome_session.h"

#include <linux/input-event-codes.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/portal/desktop_picture.h"

namespace nuvo::gnome_test {

// With NUVO_GNOME_PROGRAMS unset or empty the path stays as built; otherwise only its file name is
// joined to that folder: "/build/bin/nuvo_k48" with "/opt/copies" gives "/opt/copies/nuvo_k48".
std::string BuiltProgram(const std::string& builtPath) {
    const char* copies = std::getenv("NUVO_GNOME_PROGRAMS");
    if (copies == nullptr || *copies == '\0') return builtPath;
    return (std::filesystem::path(copies) / std::filesystem::path(builtPath).filename()).string();
}

namespace {

constexpr unsigned kShiftKeysym = 0xffe1;
constexpr int kCallTimeoutMs = 10000;

}  // namespace

// A missing file leaves the stream failed, so the iterator range is empty and the result is "".
std::string FileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

namespace {

// Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) about "'" + text + "'".
std::string Quoted(const std::filesystem::path& path) {
    std::string quoted = "'";
    quoted.append(path.string()).append("'");
    return quoted;
}

}  // namespace

// home_ and runtime_ are declared after directory_, so its Path() is valid in these initializers.
GnomeSession::GnomeSession(const std::vector<std::string>& monitors)
    : home_(directory_.Path() / "home"), runtime_(directory_.Path() / "run") {
    // A start now and then hangs after its PolKit message: one more try.
    for (int attempt = 1;; ++attempt) {
        // Only a runtime_error is retried: the first one tears the half-started session down and
        // tries again, the second is rethrown to the test.
        try {
            Start(monitors);
            return;
        } catch (const std::runtime_error&) {
            Stop();
            if (attempt == 2) throw;
        }
    }
}

GnomeSession::~GnomeSession() { Stop(); }

void GnomeSession::Start(const std::vector<std::string>& monitors) {
    // Clears what a failed first attempt left behind, so the retry starts from an empty HOME and
    // runtime directory.
    std::filesystem::remove_all(home_);
    std::filesystem::remove_all(runtime_);
    std::filesystem::create_directories(home_ / "Pictures");
    // The user's Pictures folder as a desktop sets it up (xdg-user-dirs); the portal writes
    // its files there, else in HOME.
    std::filesystem::create_directories(home_ / ".config");
    std::ofstream(home_ / ".config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n";
    std::filesystem::create_directories(runtime_);
    // Replaces the mode with owner read, write and execute (0700), the mode expected of
    // XDG_RUNTIME_DIR.
    std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
    const std::filesystem::path log = directory_.Path() / "shell.log";
    const std::filesystem::path systemBus = directory_.Path() / "system_bus";
    const std::filesystem::path sessionFile = directory_.Path() / "session_bus";
    // Without these removals, the waits below could read the previous attempt's "GNOME Shell
    // started" line or its old bus address.
    std::filesystem::remove(log);
    std::filesystem::remove(sessionFile);
    std::string shell = "gnome-shell --headless --wayland --no-x11 --unsafe-mode";
    // {"640x480", "320x240"} gives "--virtual-monitor 640x480 --virtual-monitor 320x240".
    for (const std::string& monitor : monitors) shell += " --virtual-monitor " + monitor;
    // The shell wants a system bus; a private one will do. Its session bus comes from
    // dbus-run-session, whose address the inner shell writes down for us. setsid makes
    // the whole session one process group, so that it ends together.
    const std::string script =
        "dbus-daemon --session --nofork --address=unix:path=" + Quoted(systemBus) +
        " >/dev/null 2>&1 & "
        "while [ ! -S " + Quoted(systemBus) + " ]; do sleep 0.05; done; "
        "export DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + Quoted(systemBus) + "; "
        "exec dbus-run-session -- sh -c 'echo \"$DBUS_SESSION_BUS_ADDRESS\" > " +
        sessionFile.string() + "; exec " + shell + "' >" + Quoted(log) + " 2>&1";
    // The portal picks its GNOME backend by XDG_CURRENT_DESKTOP, and its prompt, a Wayland
    // client, finds the shell by WAYLAND_DISPLAY: both in the environment the session bus
    // starts services with.
    shell_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"setsid", "sh", "-c", script},
        std::vector<std::string>{"PATH=" + std::string(std::getenv("PATH")), "HOME=" + home_.string(),
                                 "XDG_RUNTIME_DIR=" + runtime_.string(), "XDG_CURRENT_DESKTOP=GNOME",
                                 "XDG_SESSION_TYPE=wayland", "WAYLAND_DISPLAY=wayland-0",
                                 "LANG=C.UTF-8"});
    // A timeout throws a runtime_error carrying the whole log, which the constructor's retry
    // catches.
    if (!qt_test::WaitUntil([&] { return FileText(log).find("GNOME Shell started") != std::string::npos; },
                            20s))
        throw std::runtime_error("gnome-shell did not start:\n" + FileText(log));
    // The echo in the script ends the address with a newline, stripped here before it is used as
    // an address.
    sessionBus_ = FileText(sessionFile);
    while (!sessionBus_.empty() && sessionBus_.back() == '\n') sessionBus_.pop_back();
    GError* error = nullptr;
    // The message-bus flag makes the connection register with the bus, as a client of the address
    // read above must.
    connection_ = g_dbus_connection_new_for_address_sync(
        sessionBus_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection_) {
        const std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("cannot connect to the session bus: " + message);
    }
    // Keeps the test process running when the bus closes, as it does in Stop or if the shell dies.
    g_dbus_connection_set_exit_on_close(connection_, FALSE);
    // The shell starts in the overview, which covers every window; and without a display
    // manager it tells in a banner that the screen cannot be locked, over every window too.
    Eval("Main.overview.hide(); Main.messageTray.bannerBlocked = true");
    // Both conditions are polled through Eval; the banner block set above keeps a modal count of
    // zero reachable.
    if (!qt_test::WaitUntil([&] { return Eval("Main.overview.visible") == "false" && ModalCount() == 0; }, 10s))
        throw std::runtime_error("the overview stays");
}

// Each step checks or clears its own state, so a second Stop after a failed start does nothing
// more.
void GnomeSession::Stop() {
    if (connection_) {
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
        connection_ = nullptr;
    }
    // The remote desktop session lived on the connection just closed; an empty path makes the
    // input methods throw until StartInput runs again.
    remoteSession_.clear();
    if (shell_ && shell_->Running()) {
        // The negative pid signals the process group setsid made, so both bus daemons and the
        // shell get SIGTERM, and SIGKILL if the leader is still running after 5 s.
        kill(-shell_->Pid(), SIGTERM);
        if (!shell_->WaitForExit(5s)) kill(-shell_->Pid(), SIGKILL);
    }
    shell_.reset();
}

// The shell's own environment plus XDG_CONFIG_HOME and the session bus address; before Start has
// read the address, that entry is empty.
std::vector<std::string> GnomeSession::Environment() const {
    std::vector<std::string> environment{"PATH=" + std::string(std::getenv("PATH")),
                                         "HOME=" + home_.string(),
                                         "XDG_RUNTIME_DIR=" + runtime_.string(),
                                         "XDG_CONFIG_HOME=" + (home_ / ".config").string(),
                                         "DBUS_SESSION_BUS_ADDRESS=" + sessionBus_,
                                         "WAYLAND_DISPLAY=wayland-0",
                                         "XDG_CURRENT_DESKTOP=GNOME",
                                         "XDG_SESSION_TYPE=wayland",
                                         "LANG=C.UTF-8"};
    return environment;
}

// Splits each entry at its first '=' and overwrites any value already set in this process.
void GnomeSession::EnterEnvironment() const {
    for (const std::string& entry : Environment()) {
        const std::size_t equals = entry.find('=');
        setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
}

// A null replyType skips the check of the reply's type. On failure it throws with the method name
// and the bus error; on success the caller owns the reply and must unref it.
GVariant* GnomeSession::Call(const char* destination, const char* path, const char* interface,
                             const char* method, GVariant* arguments, const char* replyType) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(connection_, destination, path, interface, method,
                                                  arguments, replyType ? G_VARIANT_TYPE(replyType) : nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    if (!reply) {
        const std::string message = std::string(method) + ": " + error->message;
        g_error_free(error);
        throw std::runtime_error(message);
    }
    return reply;
}

// The boolean is false when the script threw, and the string then holds the error. "&s" borrows
// the string from the reply, so it is copied before the unref.
std::string GnomeSession::Eval(const std::string& script) {
    GVariant* reply = Call("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell", "Eval",
                           g_variant_new("(s)", script.c_str()), "(bs)");
    gboolean success = FALSE;
    const gchar* result = nullptr;
    g_variant_get(reply, "(b&s)", &success, &result);
    std::string text = result;
    g_variant_unref(reply);
    if (!success) throw std::runtime_error("Eval of " + script + ": " + text);
    return text;
}

// Main.modalCount comes back as a JSON number, such as "0", which stoi parses directly.
int GnomeSession::ModalCount() { return std::stoi(Eval("Main.modalCount")); }

// The shell writes a PNG without the cursor and without a flash; it is decoded and then removed,
// so no file stays between calls.
Picture GnomeSession::Screenshot() {
    const std::filesystem::path file = directory_.Path() / "screen.png";
    GVariant* reply = Call("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                           "org.gnome.Shell.Screenshot", "Screenshot",
                           g_variant_new("(bbs)", FALSE, FALSE, file.c_str()), "(bs)");
    g_variant_unref(reply);
    portal::Picture read = portal::ReadPng(file);
    std::filesystem::remove(file);
    return {read.width, read.height, std::move(read.pixels)};
}

// Any Lookup error is taken as nothing stored yet and gives an empty list; otherwise only the
// entry for app id "" is read.
std::vector<std::string> GnomeSession::ScreenshotPermission() {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.impl.portal.PermissionStore", "/org/freedesktop/impl/portal/PermissionStore",
        "org.freedesktop.impl.portal.PermissionStore", "Lookup", g_variant_new("(ss)", "screenshot", "screenshot"),
        G_VARIANT_TYPE("(a{sas}v)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    std::vector<std::string> answers;
    if (!reply) {  // nothing stored yet
        g_error_free(error);
        return answers;
    }
    GVariant* permissions = g_variant_get_child_value(reply, 0);
    const gchar** stored = nullptr;
    // "^a&s" yields a null-terminated array of strings borrowed from the variant, so only the
    // array itself is freed with g_free.
    if (g_variant_lookup(permissions, "", "^a&s", &stored)) {
        for (const gchar** answer = stored; *answer; ++answer) answers.emplace_back(*answer);
        g_free(stored);
    }
    g_variant_unref(permissions);
    g_variant_unref(reply);
    return answers;
}

// Stores ["yes"] for app id "" under table and id "screenshot", creating the table if needed: the
// same entry ScreenshotPermission reads.
void GnomeSession::GrantScreenshotPermission() {
    const gchar* yes[] = {"yes", nullptr};
    g_variant_unref(Call("org.freedesktop.impl.portal.PermissionStore", "/org/freedesktop/impl/portal/PermissionStore",
                         "org.freedesktop.impl.portal.PermissionStore", "SetPermission",
                         g_variant_new("(sbss^as)", "screenshot", TRUE, "screenshot", "", yes), nullptr));
}

// The session path kept in remoteSession_ is what PressKey, MovePointer and Click check for and
// address.
void GnomeSession::StartInput() {
    // The session lives as long as this connection.
    GVariant* reply = Call("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                           "org.gnome.Mutter.RemoteDesktop", "CreateSession", nullptr, "(o)");
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    remoteSession_ = path;
    g_variant_unref(reply);
    g_variant_unref(Call("org.gnome.Mutter.RemoteDesktop", remoteSession_.c_str(),
                         "org.gnome.Mutter.RemoteDesktop.Session", "Start", nullptr, nullptr));
    PressKey(kShiftKeysym);
    MovePointer(1, 1);
}

void GnomeSession::PressKey(unsigned keysym) {
    if (remoteSession_.empty()) throw std::logic_error("StartInput first");
    // One call for the press and one for the release, in that order.
    for (const bool pressed : {true, false}) {
        g_variant_unref(Call("org.gnome.Mutter.RemoteDesktop", remoteSession_.c_str(),
                             "org.gnome.Mutter.RemoteDesktop.Session", "NotifyKeyboardKeysym",
                             g_variant_new("(ub)", keysym, pressed), nullptr));
    }
}

void GnomeSession::MovePointer(double dx, double dy) {
    if (remoteSession_.empty()) throw std::logic_error("StartInput first");
    g_variant_unref(Call("org.gnome.Mutter.RemoteDesktop", remoteSession_.c_str(),
                         "org.gnome.Mutter.RemoteDesktop.Session", "NotifyPointerMotionRelative",
                         g_variant_new("(dd)", dx, dy), nullptr));
}

// BTN_LEFT is the Linux input code of the left button; it is sent pressed, then released.
void GnomeSession::Click() {
    if (remoteSession_.empty()) throw std::logic_error("StartInput first");
    for (const bool pressed : {true, false}) {
        g_variant_unref(Call("org.gnome.Mutter.RemoteDesktop", remoteSession_.c_str(),
                             "org.gnome.Mutter.RemoteDesktop.Session", "NotifyPointerButton",
                             g_variant_new("(ib)", BTN_LEFT, pressed), nullptr));
    }
}

}  // namespace nuvo::gnome_test
