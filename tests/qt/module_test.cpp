// nuvo_k48 as an xscreensaver module on a real X server: under the real xscreensaver
// daemon, in a preview window carrying a screenshot, without one, with bad command lines;
// and the saver started by xautolock.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "support/expected_frames.h"
#include "support/settings_text.h"
#include "platform/qt/area_average.h"
#include "x_session.h"

// After the program's headers: Xlib's ScreenCount macro would take the port's ScreenCount().
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace nuvo::qt_test {
namespace {

using test_support::ExpectedFrames;
using test_support::SettingsText;

// The user the daemon runs as when the test runs as root: xscreensaver starts no
// modules as root.
constexpr uid_t kNobody = 65534;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Copies the picture into a heap bitmap, area-averages it down to width×height, and copies the
// result back into a Picture. The previews' expected frames come from this, so they match a window
// smaller than the screen; for example, 640×480 becomes 400×300.
Picture Scaled(const Picture& picture, int width, int height) {
    TBitmap source(picture.width, picture.height, AllocateHeapBitmapMemory(picture.width, picture.height));
    // Copies four bytes for each 32-bit pixel, row after row as the Picture holds them.
    std::memcpy(source.Pixels(), picture.pixels.data(), picture.pixels.size() * 4);
    TBitmap dest(width, height, AllocateHeapBitmapMemory(width, height));
    qt::ScaleByAreaAverage(source, dest);
    // The size_t cast makes width × height a size_t product. At 400×300 the new Picture takes
    // 120000 pixels from dest.
    return {width, height, {dest.Pixels(), dest.Pixels() + static_cast<std::size_t>(width) * height}};
}

// Waits for a frame later than phase `after` in what `capture` shows and returns its
// phase, or 0 (and saves what was seen) when none comes.
int NextPhase(ExpectedFrames& frames, const std::function<Picture()>& capture, int after,
              const std::string& name) {
    Picture seen;
    int found = 0;
    // Captures again and again until one picture matches a phase in after+1 … after+1000. For
    // example, after = 12 searches phases 13 to 1012. `seen` keeps the last capture so that a
    // failure can save it.
    WaitUntil(
        [&] {
            seen = capture();
            found = frames.PhaseShown(seen, after + 1, after + 1000).value_or(0);
            return found != 0;
        },
        3s);
    // On timeout, the last capture goes to a PPM file in the temp directory, named after the look,
    // and the failure message points at it. The 0 that is returned is what callers read as "no
    // frame".
    if (found == 0) {
        const auto file = std::filesystem::temp_directory_path() / ("nuvo_module_" + name + ".ppm");
        SavePicture(seen, file);
        ADD_FAILURE() << name << ": no frame after phase " << after << " (what was seen: " << file << ")";
    }
    return found;
}

// Three looks, each at a later frame than the one before; returns the last phase seen.
int ExpectAdvancingFrames(ExpectedFrames& frames, const std::function<Picture()>& capture,
                          const std::string& name, int after = 0) {
    // Each look searches only after the phase the previous one found, so the phases must rise
    // strictly. Looks that find 5, 9 and 14 return 14. A look that finds nothing returns -1 at
    // once, and the looks after it are not waited for.
    for (int look = 0; look < 3 && after >= 0; ++look) {
        // The `_look` suffix gives each look's saved picture its own file name.
        const int phase = NextPhase(frames, capture, after, name + "_look" + std::to_string(look));
        if (phase == 0) return -1;
        after = phase;
    }
    return after;
}

// Processes of this program file on this display (xscreensaver names the screen too).
std::vector<pid_t> ProcessesOf(const std::filesystem::path& programFile, const XSession& session) {
    // Resolves the path so that it can equal /proc/<pid>/exe, which is an absolute path with links
    // resolved. canonical throws if the file does not exist.
    const std::filesystem::path program = std::filesystem::canonical(programFile);
    // The display name is accepted both alone and with ".0" appended, since xscreensaver's
    // variable also names the screen.
    const std::set<std::string> displays{"DISPLAY=" + session.DisplayName(), "DISPLAY=" + session.DisplayName() + ".0"};
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only the all-digit entries of /proc are processes; entries such as "self" are skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code error;
        // With the error_code overload, a link that cannot be read (a process of another user, or
        // one that just ended) gives an empty path instead of throwing. An empty path never equals
        // `program`, so that process is skipped.
        if (std::filesystem::read_symlink(entry.path() / "exe", error) != program) continue;
        std::istringstream environment(test_support::ReadBytes(entry.path() / "environ"));
        // environ holds NUL-separated VAR=value entries, so NUL is the delimiter here.
        for (std::string variable; std::getline(environment, variable, '\0');) {
            if (displays.count(variable) != 0) found.push_back(static_cast<pid_t>(std::stoi(name)));
        }
    }
    return found;
}

// A connection of the test's own, for windows that play the daemon's part.
class TestConnection {
public:
    // A connection that fails to open throws, so no test goes on with a null Display.
    explicit TestConnection(const XSession& session) : display_(XOpenDisplay(session.DisplayName().c_str())) {
        if (display_ == nullptr) throw std::runtime_error("cannot connect to " + session.DisplayName());
    }
    ~TestConnection() { XCloseDisplay(display_); }
    // Not copyable, so two objects never close the same Display.
    TestConnection(const TestConnection&) = delete;
    TestConnection& operator=(const TestConnection&) = delete;
    Display* display() const { return display_; }

private:
    Display* display_;
};

// A window like the preview that xscreensaver's settings page gives a module: a white
// window of its own size, mapped, with the screen's picture in a pixmap under
// _SCREENSAVER_SCREENSHOT, or without that property.
class PreviewWindow {
public:
    PreviewWindow(const XSession& session, int width, int height, const Picture* screenshot)
        : connection_(session) {
        Display* display = connection_.display();
        XSetWindowAttributes attributes{};
        // Override-redirect keeps a window manager from moving or reparenting the window, so it
        // stays at the root's top-left corner, where it was created.
        attributes.override_redirect = True;
        // White marks a window the module has not drawn yet: the tests compare pixel 0 with
        // 0xFFFFFF.
        attributes.background_pixel = WhitePixel(display, DefaultScreen(display));
        window_ = XCreateWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWBackPixel, &attributes);
        if (screenshot != nullptr) {
            // The pixmap has the screenshot's size, not the window's, and the default depth. The
            // window only names the screen it belongs to.
            pixmap_ = XCreatePixmap(display, window_, static_cast<unsigned>(screenshot->width),
                                    static_cast<unsigned>(screenshot->height),
                                    static_cast<unsigned>(DefaultDepth(display, DefaultScreen(display))));
            // A copy, because XCreateImage draws from the buffer it is given, and the Picture is
            // const.
            std::vector<std::uint32_t> pixels = screenshot->pixels;
            XImage* image = XCreateImage(display, DefaultVisual(display, DefaultScreen(display)),
                                         static_cast<unsigned>(DefaultDepth(display, DefaultScreen(display))),
                                         ZPixmap, 0, reinterpret_cast<char*>(pixels.data()),
                                         static_cast<unsigned>(screenshot->width),
                                         static_cast<unsigned>(screenshot->height), 32, screenshot->width * 4);
            // Treats each 32-bit value as stored low byte first, the way it sits in the vector on
            // a little-endian host.
            image->byte_order = LSBFirst;
            GC gc = XCreateGC(display, pixmap_, 0, nullptr);
            XPutImage(display, pixmap_, gc, image, 0, 0, 0, 0, static_cast<unsigned>(screenshot->width),
                      static_cast<unsigned>(screenshot->height));
            XFreeGC(display, gc);
            // Detaching the buffer first keeps XDestroyImage from freeing memory that the vector
            // owns and frees itself.
            image->data = nullptr;
            XDestroyImage(image);
            // Xlib takes format-32 property items as C longs. The property holds one item of type
            // PIXMAP: the pixmap's id.
            const unsigned long id = pixmap_;
            XChangeProperty(display, window_, XInternAtom(display, "_SCREENSAVER_SCREENSHOT", False), XA_PIXMAP,
                            32, PropModeReplace, reinterpret_cast<const unsigned char*>(&id), 1);
        }
        // The sync makes sure the window exists and is mapped before a module is started with its
        // id.
        XMapRaised(display, window_);
        XSync(display, False);
    }
    ~PreviewWindow() {
        // The window and pixmap go before connection_, a member, closes the Display.
        Destroy();
        if (pixmap_ != 0) XFreePixmap(connection_.display(), pixmap_);
    }

    XWindow Id() const { return window_; }
    // As xscreensaver prints it.
    std::string IdText() const {
        char text[32];
        // Prints the id in upper-case hex with "0x": window 26214401 prints as 0x1900001.
        std::snprintf(text, sizeof text, "0x%lX", window_);
        return text;
    }
    void Resize(int width, int height) {
        // Synced so that the new size has reached the server before the next capture.
        XResizeWindow(connection_.display(), window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(connection_.display(), False);
    }
    void Destroy() {
        // A second call, or the destructor after an explicit Destroy, does nothing.
        if (window_ == 0) return;
        XDestroyWindow(connection_.display(), window_);
        // Synced so that the window is gone before the test starts waiting for the module to exit.
        XSync(connection_.display(), False);
        window_ = 0;
    }

private:
    TestConnection connection_;
    Window window_ = 0;
    Pixmap pixmap_ = 0;
};

// nuvo_k48 with these arguments, its stderr going to a file.
class Module {
public:
    Module(XSession& session, std::vector<std::string> arguments, std::vector<std::string> overrides = {})
        : errors_(session.Home() / ("module_errors_" + std::to_string(++count_))) {
        // The shell sends stderr to the file named by NUVO_TEST_ERRORS and then execs the program
        // with "$0" and "$@". The child's pid is therefore nuvo_k48's own, and the signals the
        // tests send reach it rather than a shell.
        std::vector<std::string> command{"sh", "-c", "exec \"$0\" \"$@\" 2>\"$NUVO_TEST_ERRORS\"",
                                         NUVO_K48_PROGRAM};
        command.insert(command.end(), arguments.begin(), arguments.end());
        // The path travels in the environment rather than in the command text, so it needs no
        // quoting.
        overrides.push_back("NUVO_TEST_ERRORS=" + errors_.string());
        process_ = std::make_unique<ChildProcess>(std::move(command), session.Environment(overrides));
    }
    ChildProcess& Process() { return *process_; }
    // Reads the whole file as it stands at the time of the call. An empty file gives an empty
    // vector.
    std::vector<std::string> ErrorLines() const { return Lines(test_support::ReadBytes(errors_)); }

private:
    // Shared by all tests in the process, so the file names stay distinct across tests too.
    static inline int count_ = 0;
    std::filesystem::path errors_;
    std::unique_ptr<ChildProcess> process_;
};

TEST(XscreensaverModule, PreviewShowsFramesOfTheScaledScreenshotAtItsSizeAndEndsWithTheWindow) {
    XSession session(640, 480);
    session.ShowPattern();
    const Picture screen = session.CaptureScreen();
    // The options stand in for every key of the file.
    std::filesystem::create_directories(session.ConfigDir());
    // The file's values (detail 2, speed 0, amplitude 5) all differ from the command line's.
    // Frames that match `given` therefore show that every option overrides its key.
    test_support::WriteBytes(session.SettingsFile(), SettingsText({.detailLevel = 2, .speed = 0, .amplitude = 5}));
    // "--speed 0x190" is 400 written in hex. "--no-tate" followed by "--tate" must end vertical,
    // so the later option wins.
    const TWaveSettings given{.detailLevel = 0, .speed = 400, .amplitude = 20, .vertical = true};

    PreviewWindow window(session, 400, 300, &screen);
    // --window-id wins over --root and the daemon's variable.
    Module module(session, {"--root", "--komakasa", "0", "--speed", "0x190", "--amp", "20", "--no-tate",
                            "--tate", "--window-id", window.IdText()},
                  {"XSCREENSAVER_WINDOW=0x1"});
    // Captures only the window's contents, which is what the scaled expectations are built for.
    const auto inWindow = [&] { return session.CaptureWindow(window.Id()); };
    ExpectedFrames atStart(Scaled(screen, 400, 300), given);
    const int phase = ExpectAdvancingFrames(atStart, inWindow, "preview");
    ASSERT_GT(phase, 0);

    // Nothing of it stops the settings dialog from opening beside it.
    auto dialog = session.StartProgram({"/c"});
    // The dialog is counted by its window class, and exactly one must be mapped.
    EXPECT_TRUE(WaitUntil([&] { return session.MappedWindowsOfClass("TMorlaptCNF").size() == 1; }, 10s));
    // The dialog must end on SIGTERM with status 0.
    kill(dialog->Pid(), SIGTERM);
    EXPECT_EQ(dialog->WaitForExit(5s), 0);

    // Resized, the frames follow at the new size and the wave goes on.
    window.Resize(300, 200);
    // The search starts after the phase already seen. A wave that restarted from the beginning
    // would match no phase.
    ExpectedFrames resized(Scaled(screen, 300, 200), given);
    EXPECT_GT(ExpectAdvancingFrames(resized, inWindow, "resized", phase), phase);

    // Destroying the window is what must end the module: status 0 and nothing on stderr.
    window.Destroy();
    EXPECT_EQ(module.Process().WaitForExit(5s), 0);
    EXPECT_EQ(module.ErrorLines(), std::vector<std::string>{});
}

TEST(XscreensaverModule, WithoutScreenshotDrawsBlackFramesSaysWhyOnceAndKeepsRunning) {
    XSession session(320, 240);
    PreviewWindow window(session, 200, 100, nullptr);
    // The window is white before the module starts, so the black seen later can only be the
    // module's.
    ASSERT_EQ(session.CaptureWindow(window.Id()).pixels[0], 0xFFFFFFu);
    // The id goes through the variable in decimal here, while the other tests pass hex on the
    // command line.
    Module module(session, {"--root"}, {"XSCREENSAVER_WINDOW=" + std::to_string(window.Id())});
    const Picture black{200, 100, std::vector<std::uint32_t>(200 * 100, 0)};
    EXPECT_TRUE(WaitUntil([&] { return session.CaptureWindow(window.Id()) == black; }, 5s));
    // Lets more frames pass, so a message repeated per frame would show up as extra lines.
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(module.Process().Running());
    const std::vector<std::string> errors = module.ErrorLines();
    // Exactly one line: the reason for the black frames, said once.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("_SCREENSAVER_SCREENSHOT"), std::string::npos) << errors[0];
    // The module is still running, so it is ended by SIGTERM, with status 0.
    kill(module.Process().Pid(), SIGTERM);
    EXPECT_EQ(module.Process().WaitForExit(5s), 0);
}

// Frames without pause, so the window goes while one is being put into it, again and again.
TEST(XscreensaverModule, WindowDestroyedWhileFramesFlowEndsItQuietly) {
    XSession session(640, 480);
    // The screenshot is the pattern drawn directly at the screen's size, not a capture of the
    // screen.
    const Picture screen = headless::PatternPicture(640, 480);
    // Five rounds make it likelier that the window is destroyed at some point while a frame is
    // being put into it.
    for (int round = 0; round < 5; ++round) {
        PreviewWindow window(session, 640, 480, &screen);
        Module module(session, {"--window-id", window.IdText(), "--speed", "1000"});
        // Once pixel 0 is no longer white, frames are flowing.
        ASSERT_TRUE(WaitUntil([&] { return session.CaptureWindow(window.Id()).pixels[0] != 0xFFFFFFu; }, 5s));
        window.Destroy();
        // Each round must end with status 0 and an empty stderr file.
        EXPECT_EQ(module.Process().WaitForExit(5s), 0) << "round " << round;
        EXPECT_EQ(module.ErrorLines(), std::vector<std::string>{}) << "round " << round;
    }
}

// The parameter is the signal number sent to the module.
class ModuleSignal : public ::testing::TestWithParam<int> {};

// In the middle of a pause of 100 s between two frames, the signal still ends it.
TEST_P(ModuleSignal, EndsItWithStatusZeroAlsoDuringALongPause) {
    XSession session(320, 240);
    PreviewWindow window(session, 160, 120, nullptr);
    Module module(session, {"--window-id", std::to_string(window.Id()), "--speed", "-100000"});
    const Picture black{160, 120, std::vector<std::uint32_t>(160 * 120, 0)};
    // With no screenshot, the first frame is black; it shows that the module has started drawing.
    // The sleep that follows puts the signal inside the pause.
    ASSERT_TRUE(WaitUntil([&] { return session.CaptureWindow(window.Id()) == black; }, 5s));
    std::this_thread::sleep_for(300ms);
    kill(module.Process().Pid(), GetParam());
    // Two seconds is far shorter than the pause, so the signal must cut the wait short.
    EXPECT_EQ(module.Process().WaitForExit(2s), 0);
}

// sigabbrev_np gives "TERM", "INT" and "HUP", which become the parameter names of the tests.
INSTANTIATE_TEST_SUITE_P(Qt, ModuleSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& row) { return std::string(sigabbrev_np(row.param)); });

TEST(XscreensaverModule, BadCommandLinesEndWithStatusOneAndAMessage) {
    XSession session(320, 240);
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> overrides;
        std::string message;
    };
    // The first case passes only the variable's name and expects the not-set message. The second
    // writes the id in upper case and expects it back in lower case. The third uses a single-dash
    // option with a word that is not an id.
    const std::vector<Case> cases{
        {{"--root"}, {"XSCREENSAVER_WINDOW"}, "nuvo_k48: --root: XSCREENSAVER_WINDOW is not set"},
        {{"--window-id", "0x1FFFFF0"}, {}, "nuvo_k48: there is no window 0x1fffff0 on the display"},
        {{"-window-id", "preview"}, {}, "nuvo_k48: -window-id: \"preview\" is not a window id"},
        {{"--root", "--fps"}, {"XSCREENSAVER_WINDOW=0x1"}, "nuvo_k48: unknown option \"--fps\""},
    };
    for (const Case& c : cases) {
        Module module(session, c.arguments, c.overrides);
        // Each case must end with status 1 and exactly its one message line.
        EXPECT_EQ(module.Process().WaitForExit(10s), 1) << c.message;
        EXPECT_EQ(module.ErrorLines(), std::vector<std::string>{c.message});
    }
}

// The real daemon, as the user nobody when the test runs as root, with nuvo_k48 --root as
// its one module and the settings in its user's ~/.config. The module is a copy of the
// program in that user's home, which the user can reach whatever the build directory allows.
class XscreensaverDaemon {
public:
    XscreensaverDaemon(XSession& session, const TWaveSettings& settings) : session_(session) {
        const auto& home = home_.Path();
        std::filesystem::create_directories(home / ".config");
        std::filesystem::create_directories(home / "runtime");
        std::filesystem::create_directories(home / "bin");
        // A copy in the home directory, so the daemon's user can run it. copy_file throws if the
        // target exists, which cannot happen in a new temporary home.
        std::filesystem::copy_file(NUVO_K48_PROGRAM, Module());
        test_support::WriteBytes(home / ".config" / "nuvo_k48.ini", SettingsText(settings));
        // Mode "one" with "selected: 0" runs the single program listed. The 30-minute timeout
        // keeps the daemon from starting by itself, and lock, fade, splash and DPMS are off.
        test_support::WriteBytes(home / ".xscreensaver",
                                 "mode: one\nselected: 0\ntimeout: 0:30:00\nlock: False\nfade: False\n"
                                 "unfade: False\nsplash: False\ndpmsEnabled: False\n"
                                 "programs: " + Module().string() + " --root \\n\n");
        if (geteuid() == 0) {
            // The daemon runs as nobody, so it must own everything it reads and writes here.
            for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
                EXPECT_EQ(chown(entry.path().c_str(), kNobody, kNobody), 0);
            }
            // The recursive iterator does not visit the directory it starts from, so the home
            // directory itself is changed here.
            EXPECT_EQ(chown(home.c_str(), kNobody, kNobody), 0);
            // The runtime directory is made owner-only, as the XDG base directory rules require of
            // XDG_RUNTIME_DIR.
            std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
        }
        daemon_ = std::make_unique<ChildProcess>(AsUser({"xscreensaver", "-no-splash"}), Environment());
    }

    // xscreensaver-command -activate, again until the daemon has started to listen.
    bool Activate() {
        // Retries for up to 15 s, each try waiting up to 10 s, until one -activate exits with
        // status 0.
        return WaitUntil(
            [&] {
                ChildProcess command(AsUser({"xscreensaver-command", "-activate"}), Environment());
                return command.WaitForExit(10s) == 0;
            },
            15s);
    }

    std::filesystem::path Module() const { return home_.Path() / "bin" / "nuvo_k48"; }

private:
    std::vector<std::string> AsUser(std::vector<std::string> command) const {
        // Not root: the command runs as the current user, unchanged.
        if (geteuid() != 0) return command;
        // As root, setpriv runs the command as uid and gid 65534 with no supplementary groups.
        std::vector<std::string> full{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        full.insert(full.end(), command.begin(), command.end());
        return full;
    }
    std::vector<std::string> Environment() const {
        const auto& home = home_.Path();
        // HOME and XDG_CONFIG_HOME point both the daemon and the module at the files written into
        // the temporary home.
        return session_.Environment({"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
                                     "XDG_RUNTIME_DIR=" + (home / "runtime").string()});
    }

    XSession& session_;
    // Declared before daemon_, so it is destroyed after it.
    test_support::TemporaryDirectory home_;
    std::unique_ptr<ChildProcess> daemon_;
};

TEST(XscreensaverModule, DaemonShowsOurFramesOfTheScreenItCoveredAndAKeyEndsThem) {
    XSession session(640, 480);
    session.ShowPattern();
    const Picture screen = session.CaptureScreen();
    const TWaveSettings settings{.detailLevel = 1, .speed = 400, .amplitude = 15};
    XscreensaverDaemon daemon(session, settings);
    // The windows that exist before activation, so that the ones added after it can be told apart.
    const std::vector<XWindow> before = session.TopLevelWindows();

    ASSERT_TRUE(daemon.Activate());
    const auto activated = std::chrono::steady_clock::now();
    // Exactly one process of the copied program on this display.
    ASSERT_TRUE(WaitUntil([&] { return ProcessesOf(daemon.Module(), session).size() == 1; }, 10s));
    // Unscaled: under --root the module covers the whole screen.
    ExpectedFrames frames(screen, settings);
    EXPECT_GT(ExpectAdvancingFrames(frames, [&] { return session.CaptureScreen(); }, "daemon"), 0);

    // Every window that came since belongs to the daemon; none is ours.
    for (XWindow window : session.TopLevelWindows()) {
        if (std::find(before.begin(), before.end(), window) == before.end()) {
            EXPECT_EQ(session.WindowClass(window), "XScreenSaver") << window;
        }
    }
    // No window of the class that the /s start maps.
    EXPECT_TRUE(session.MappedWindowsOfClass("TMorlaptFMI").empty());

    // The daemon takes no notice of input in the first seconds after -activate.
    std::this_thread::sleep_until(activated + 3s);
    // A key press, sent through xdotool.
    session.Xdotool({"key", "a"});
    // Ended by the key, the module's process must be gone within a second.
    EXPECT_TRUE(WaitUntil([&] { return ProcessesOf(daemon.Module(), session).empty(); }, 1s));
}

TEST(Xautolock, StartsTheSaverOnTheLiveDesktop) {
    XSession session(640, 480);
    session.ShowPattern();
    const Picture screen = session.CaptureScreen();
    const TWaveSettings settings{.detailLevel = 0, .speed = 400, .amplitude = 10};
    std::filesystem::create_directories(session.ConfigDir());
    test_support::WriteBytes(session.SettingsFile(), SettingsText(settings));
    // Turns off the X server's own saver so that it cannot blank the screen during the test.
    ChildProcess serverSaverOff({"xset", "s", "off"}, session.Environment());
    ASSERT_EQ(serverSaverOff.WaitForExit(10s), 0);

    // "-time 1" is one minute; the locker is the program started with /s.
    ChildProcess xautolock({"xautolock", "-time", "1", "-locker", std::string(NUVO_K48_PROGRAM) + " /s"},
                           session.Environment());
    EXPECT_TRUE(WaitUntil(
        [&] {
            ChildProcess lockNow({"xautolock", "-locknow"}, session.Environment());
            // The exit status is ignored; only the window that appears counts.
            lockNow.WaitForExit(10s);
            return WaitUntil([&] { return session.MappedWindowsOfClass("TMorlaptFMI").size() == 1; }, 2s);
        },
        20s));
    // The saver covers the live desktop, so the expectations are built from the full screen.
    ExpectedFrames frames(screen, settings);
    EXPECT_GT(ExpectAdvancingFrames(frames, [&] { return session.CaptureScreen(); }, "xautolock"), 0);
    session.Xdotool({"key", "a"});
    // The key ends the saver, and its window must be unmapped within 5 s.
    EXPECT_TRUE(WaitUntil([&] { return session.MappedWindowsOfClass("TMorlaptFMI").empty(); }, 5s));
}

}  // namespace
}  // namespace nuvo::qt_test
