/*
 * Runs a headless sway as the unprivileged session user inside the session's home and drives it
 * for the tests: it starts the program and other clients with the session's environment, sends
 * commands and queries through swaymsg, adds outputs, shows pictures as backgrounds, captures
 * outputs with grim, and types and points through wtype and the test pointer program. The
 * constructor must finish before anything else, since it finds the Wayland and IPC sockets that
 * Environment hands to every client. Query and Capture share fixed files in the home, which each
 * call overwrites. XServerBeside starts an X server through a script and keeps the display name
 * the script prints.
 */
#include "sway_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <stdexcept>

#include "support/picture_file.h"

namespace nuvo::wayland_test {
namespace {

// sway refuses to run as root; the session belongs to nobody.
constexpr uid_t kSessionUser = 65534;

// Throws rather than go on, since the session user could not write a file left to root.
void GiveToSessionUser(const std::filesystem::path& path) {
    if (chown(path.c_str(), kSessionUser, kSessionUser) != 0) {
        throw std::runtime_error("cannot hand " + path.string() + " to the session user");
    }
}

// The first entry of `directory` whose name matches, "" if none does.
std::string EntryMatching(const std::filesystem::path& directory, const std::regex& name) {
    // The error_code form turns a missing or unreadable directory into an empty loop, so polling
    // before sway has created anything just yields "". "First" means first in the iterator's
    // order, which the filesystem decides.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        const std::string file = entry.path().filename().string();
        if (std::regex_match(file, name)) return file;
    }
    return "";
}

}  // namespace

// The runtime directory is created, limited to its owner and only then handed over, so the session
// user owns a directory that nobody else can enter.
SwaySession::SwaySession(int width, int height) {
    GiveToSessionUser(Home());
    std::filesystem::create_directories(RuntimeDir());
    std::filesystem::permissions(RuntimeDir(), std::filesystem::perms::owner_all);
    GiveToSessionUser(RuntimeDir());
    std::filesystem::create_directories(ConfigDir());
    const auto config = Home() / "sway.config";
    // Only HEADLESS-1 is configured, with this mode and a black background, and there is no
    // Xwayland.
    std::ofstream(config) << "xwayland disable\n"
                          << "output HEADLESS-1 mode " << width << 'x' << height
                          << " bg #000000 solid_color\n";
    // Its log stays beside the config, for looking at a failure.
    const std::vector<std::string> command{
        "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--pdeathsig", "KILL",
        "sh", "-c", "exec sway -c \"$0\" 2>\"$1\"", config.string(), (Home() / "sway.log").string()};
    // setpriv kills sway if the test process dies, and the shell line puts the config path in $0
    // and the log path in $1 before it replaces itself with sway.
    compositor_ = std::make_unique<ChildProcess>(
        command, test_support::EnvironmentWith({"HOME=" + Home().string(),
                                                "XDG_RUNTIME_DIR=" + RuntimeDir().string(),
                                                "WLR_BACKENDS=headless", "WLR_RENDERER=pixman",
                                                "WLR_LIBINPUT_NO_DEVICES=1", "DISPLAY",
                                                "WAYLAND_DISPLAY", "SWAYSOCK"}));
    // The socket's name depends on what the compositor finds free; look for it.
    const bool listening = WaitUntil(
        [&] {
            // Only the name is kept here, since clients find WAYLAND_DISPLAY inside
            // XDG_RUNTIME_DIR, while the IPC socket is kept as a full path for SWAYSOCK.
            socket_ = EntryMatching(RuntimeDir(), std::regex("wayland-[0-9]+"));
            const std::string ipc = EntryMatching(RuntimeDir(), std::regex("sway-ipc\\..*\\.sock"));
            if (!ipc.empty()) ipcSocket_ = (RuntimeDir() / ipc).string();
            return !socket_.empty() && !ipc.empty();
        },
        10s);
    // Sockets are not enough: the IPC must answer and list exactly the configured output before
    // the session counts as started.
    if (!listening || !WaitUntil([&] { return Outputs() == std::vector<std::string>{"HEADLESS-1"}; }, 10s)) {
        throw std::runtime_error("sway did not start; its log: " + (Home() / "sway.log").string());
    }
}

// Terminate is given 5 s to end sway.
SwaySession::~SwaySession() { compositor_->Terminate(5s); }

// The overrides go after the session's own entries, and a bare name such as "DISPLAY" carries no
// value.
std::vector<std::string> SwaySession::Environment(const std::vector<std::string>& overrides) const {
    std::vector<std::string> variables{"WAYLAND_DISPLAY=" + socket_,
                                       "XDG_RUNTIME_DIR=" + RuntimeDir().string(),
                                       "SWAYSOCK=" + ipcSocket_,
                                       "HOME=" + Home().string(),
                                       "XDG_CONFIG_HOME=" + ConfigDir().string(),
                                       "DISPLAY"};
    // Libraries built without frame pointers cut fast stacks short, above the library that
    // leaked: full stacks tell Qt's Wayland plugin from the saver.
    for (std::string& option :
         test_support::SanitizerOptionsForPrograms(NUVO_LEAK_SUPPRESSIONS, "fast_unwind_on_malloc=0")) {
        variables.push_back(std::move(option));
    }
    variables.insert(variables.end(), overrides.begin(), overrides.end());
    return test_support::EnvironmentWith(variables);
}

std::unique_ptr<ChildProcess> SwaySession::StartProgram(const std::vector<std::string>& arguments,
                                                        const std::vector<std::string>& overrides) {
    std::vector<std::string> command{NUVO_K48_PROGRAM};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return StartClient(std::move(command), overrides);
}

std::unique_ptr<ChildProcess> SwaySession::StartClient(std::vector<std::string> command,
                                                       const std::vector<std::string>& overrides) {
    return std::make_unique<ChildProcess>(std::move(command), Environment(overrides));
}

// Any status other than 0 from a 10 s wait throws, naming the tool in `what`.
void SwaySession::RunTool(std::vector<std::string> command, const char* what) {
    ChildProcess tool(std::move(command), Environment());
    if (tool.WaitForExit(10s) != 0) throw std::runtime_error(std::string(what) + " failed");
}

// "--" keeps a command that starts with a dash from being read as a swaymsg option.
void SwaySession::Command(const std::string& command) {
    RunTool({"swaymsg", "-q", "--", command}, ("swaymsg " + command).c_str());
}

// The child's output goes to reply.json; the descriptor is closed here once the child has been
// started. A failed query returns "", which Outputs turns into an empty list.
std::string SwaySession::Query(const std::string& type) {
    const auto reply = Home() / "reply.json";
    const int file = open(reply.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ChildProcess tool({"swaymsg", "-r", "-t", type}, Environment(), file);
    close(file);
    return tool.WaitForExit(10s) == 0 ? test_support::ReadBytes(reply) : std::string();
}

std::vector<std::string> SwaySession::Outputs() {
    const std::string text = Query("get_outputs");
    // Takes every "name" field from the raw JSON, for example HEADLESS-1 from `"name":
    // "HEADLESS-1"`.
    const std::regex name("\"name\": *\"([^\"]+)\"");
    std::vector<std::string> names;
    for (auto match = std::sregex_iterator(text.begin(), text.end(), name); match != std::sregex_iterator();
         ++match) {
        names.push_back((*match)[1]);
    }
    return names;
}

std::string SwaySession::Tree() { return Query("get_tree"); }

// The new output is whichever name was not listed before; if several appear, the last one listed
// wins. The mode is set only after the name is known.
std::string SwaySession::AddOutput(int width, int height) {
    const std::vector<std::string> before = Outputs();
    Command("create_output");
    std::string added;
    WaitUntil(
        [&] {
            for (const std::string& output : Outputs()) {
                if (std::find(before.begin(), before.end(), output) == before.end()) added = output;
            }
            return !added.empty();
        },
        5s);
    if (added.empty()) throw std::runtime_error("sway added no output");
    Command("output " + added + " mode " + std::to_string(width) + "x" + std::to_string(height));
    return added;
}

// The counter gives each call its own files, so an earlier picture is never overwritten. The PNG
// must be readable by others, because the session user reads a file the test process wrote. The
// call returns only once a capture equals the picture, pixel for pixel.
void SwaySession::ShowPicture(const std::string& output, const Picture& picture) {
    // swaybg reads PNG; ImageMagick turns our PPM into one with 8 bits a channel.
    const auto base = Home() / ("picture-" + std::to_string(++pictures_));
    test_support::SavePicture(picture, base.string() + ".ppm");
    const std::string png = base.string() + ".png";
    RunTool({"convert", base.string() + ".ppm", "PNG24:" + png}, "convert");
    std::filesystem::permissions(png, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                          std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    Command("output " + output + " bg " + png + " fill");
    if (!WaitUntil([&] { return Capture(output) == picture; }, 10s)) {
        throw std::runtime_error("the picture did not appear on " + output);
    }
}

// The old capture is removed first, so a grim run that writes nothing cannot return the previous
// picture. An empty Picture stands for any failure, which is why callers check pixels.empty().
Picture SwaySession::Capture(const std::string& output) {
    const auto file = Home() / "capture.ppm";
    std::filesystem::remove(file);
    ChildProcess grim({"grim", "-t", "ppm", "-o", output, file.string()}, Environment());
    if (grim.WaitForExit(10s) != 0) return {};
    return test_support::LoadPicture(file).value_or(Picture{});
}

void SwaySession::Type(const std::vector<std::string>& arguments) {
    // "-s 700" puts a 700 ms pause before the given keys.
    std::vector<std::string> command{"wtype", "-s", "700"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    RunTool(std::move(command), "wtype");
}

void SwaySession::Point(const std::vector<std::string>& actions) {
    // As with Type, "wait 700" goes before the given actions.
    std::vector<std::string> command{NUVO_TEST_POINTER_PROGRAM, "wait", "700"};
    command.insert(command.end(), actions.begin(), actions.end());
    RunTool(std::move(command), "nuvo_test_pointer");
}

std::unique_ptr<ChildProcess> SwaySession::PointUntilHold(const std::vector<std::string>& actions) {
    std::vector<std::string> command{NUVO_TEST_POINTER_PROGRAM, "wait", "700"};
    command.insert(command.end(), actions.begin(), actions.end());
    int output[2];
    // A byte at a time up to the first newline, each byte waited for up to 10 s; an end of output
    // from the child ends the loop too, because the write end is closed here. On "holding" the
    // child stays alive, and the tests release it with SIGUSR1.
    if (pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    auto pointer = std::make_unique<ChildProcess>(std::move(command), Environment(), output[1]);
    close(output[1]);
    std::string line;
    char c = 0;
    pollfd wait{output[0], POLLIN, 0};
    while (poll(&wait, 1, 10000) == 1 && read(output[0], &c, 1) == 1 && c != '\n') line += c;
    close(output[0]);
    if (line != "holding") throw std::runtime_error("nuvo_test_pointer did not reach its hold");
    return pointer;
}

void SwaySession::KillCompositor() {
    // SIGKILL gives sway no chance to close its clients' connections in an orderly way.
    kill(compositor_->Pid(), SIGKILL);
    compositor_->WaitForExit(5s);
}

XServerBeside::XServerBeside() {
    // The script prints the display it took once the server accepts connections and ends
    // the server when it ends; it ends with this process too.
    int output[2];
    // The script is told the display range 70-79, and setpriv ends it with TERM when this process
    // dies. Each byte of the name is waited for up to 30 s; only a full line with a non-empty name
    // counts.
    if (pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"setpriv", "--pdeathsig", "TERM", NUVO_XVFB_START, "70-79", "-screen", "0", "320x240x24"},
        test_support::EnvironmentWith({}), output[1]);
    close(output[1]);
    char c = 0;
    pollfd wait{output[0], POLLIN, 0};
    while (poll(&wait, 1, 30000) == 1 && read(output[0], &c, 1) == 1 && c != '\n') displayName_ += c;
    close(output[0]);
    if (c != '\n' || displayName_.empty()) throw std::runtime_error("no display from tools/xvfb-start 70-79");
}

}  // namespace nuvo::wayland_test
