/*
 * Runs a private Xvfb display for end-to-end tests and answers questions about it. The constructor
 * starts the server through a start script, reads the display name the script prints, and opens
 * the test's own Xlib connection with a 1x1 unmapped helper window. Most other methods go through
 * that connection. xdotool, xrandr, the program and the fixtures run as child processes given
 * Environment(), which points them at the same display and private home. Capture turns root pixels
 * into 0x00RRGGBB through the channel masks, and AsScreenShowsIt sends expected pictures through
 * the same narrowing and widening so comparisons hold below 24 bits. The event queries need their
 * Start call first, and after KillServer display_ is null.
 */
#include "x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <stdexcept>

namespace nuvo::qt_test {
namespace {

// Where a visual keeps the three colour channels of a pixel.
struct ChannelMasks {
    // Each mask marks the bits of one channel inside a pixel value, as an X visual or image gives
    // them; a zero mask means the channel has no bits and reads as 0.
    unsigned long red, green, blue;
};

// The colour 0x00RRGGBB of a pixel, each channel widened to 8 bits by repeating its bits,
// as X servers widen colours of fewer bits (a 5-bit 0b10110 reads 0b10110101).
std::uint32_t RgbOf(unsigned long pixel, const ChannelMasks& masks) {
    // Shifts the masked bits down to bit 0 (countr_zero finds the mask's lowest set bit) and then
    // widens them to exactly 8 bits.
    const auto widened = [pixel](unsigned long mask) -> std::uint32_t {
        if (mask == 0) return 0;
        const int bits = std::popcount(mask);
        const auto value = static_cast<std::uint32_t>((pixel & mask) >> std::countr_zero(mask));
        std::uint32_t wide = 0;
        int filled = 0;
        // For a 5-bit value 0b10110, one pass gives 0b10110 (5 bits filled) and a second gives
        // 0b1011010110 (10 bits); an 8-bit mask takes one pass with nothing left over, and a mask
        // wider than 8 bits also takes one pass.
        for (; filled < 8; filled += bits) wide = (wide << bits) | value;
        // filled − 8 is how far the last pass ran past 8 bits; shifting that much out keeps the
        // first 8 repeated bits, so the 10-bit example above becomes 0b10110101.
        return (wide >> (filled - 8)) & 0xFF;
    };
    // Red lands in bits 16 to 23, green in 8 to 15 and blue in 0 to 7.
    return (widened(masks.red) << 16) | (widened(masks.green) << 8) | widened(masks.blue);
}

// The pixel of a colour 0x00RRGGBB, each channel cut to the bits of its mask.
unsigned long PixelOf(std::uint32_t rgb, const ChannelMasks& masks) {
    // Keeps the top popcount(mask) bits of the 8-bit channel and shifts them up to the mask's
    // lowest bit. With a 5-bit red mask 0xF800 the channel 0x80 becomes 0b10000 << 11 = 0x8000,
    // which RgbOf widens back to 0x84, not 0x80.
    const auto narrowed = [](std::uint32_t channel, unsigned long mask) -> unsigned long {
        if (mask == 0) return 0;
        return (static_cast<unsigned long>(channel & 0xFF) >> (8 - std::popcount(mask))) << std::countr_zero(mask);
    };
    return narrowed(rgb >> 16, masks.red) | narrowed(rgb >> 8, masks.green) | narrowed(rgb, masks.blue);
}

// A directory every user may enter, or a program every user may run (0755).
constexpr std::filesystem::perms kOpenToEveryone =
    std::filesystem::perms::owner_all | std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
    std::filesystem::perms::others_read | std::filesystem::perms::others_exec;

// Displays reserved for this suite and the tools; other suites use other numbers.
constexpr const char* kDisplays = "90-99";

// Compares the class part of WM_CLASS, not the instance part; a window without the property, or
// one already gone, gives false. Xlib allocates both strings, so each is freed when present.
bool HasClass(Display* display, Window window, std::string_view className) {
    XClassHint hint{};
    if (!XGetClassHint(display, window, &hint)) return false;
    const bool match = hint.res_class != nullptr && className == hint.res_class;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return match;
}

// IsViewable needs the window and every ancestor mapped. A window destroyed meanwhile fails
// XGetWindowAttributes and counts as not viewable, its X error swallowed by the handler the
// constructor installs.
bool Viewable(Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) &&
           attributes.map_state == IsViewable;
}

// XQueryTree lists the root's children in stacking order, bottom first. The array Xlib returns is
// copied and freed, and a failed query gives an empty vector.
std::vector<Window> RootChildren(Display* display) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> result;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        result.assign(children, children + count);
        if (children) XFree(children);
    }
    return result;
}

}  // namespace

// --- XSession ------------------------------------------------------------------------------

XSession::XSession(int width, int height, const std::vector<std::string>& serverArguments, int depth)
    : width_(width), height_(height) {
    // Windows of the program come and go while the test looks at them.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    // XDG_RUNTIME_DIR points here, and the XDG base directory rules want it reachable by its owner
    // alone, hence owner_all and nothing else.
    std::filesystem::create_directories(home_.Path() / "runtime");
    std::filesystem::permissions(home_.Path() / "runtime", std::filesystem::perms::owner_all);
    // shared_ must be enterable by every user, so that a program run as another user can read
    // lsan.supp and run the copy ProgramForAnyUser makes.
    std::filesystem::permissions(shared_.Path(), kOpenToEveryone);
    std::filesystem::copy_file(NUVO_QT_LEAK_SUPPRESSIONS, shared_.Path() / "lsan.supp");
    using std::filesystem::perms;
    // Mode 0644: every user may read the suppressions, only the owner may write them.
    std::filesystem::permissions(shared_.Path() / "lsan.supp",
                                 perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
    // The geometry Xvfb's -screen option takes, WIDTHxHEIGHTxDEPTH, for example "640x480x24".
    std::string screen = std::to_string(width);
    screen.append("x").append(std::to_string(height)).append("x").append(std::to_string(depth));
    // The script prints the display it took once the server accepts connections, and runs
    // as long as the server; ending it ends the server. It ends with this process too.
    int output[2];
    // O_CLOEXEC keeps the pipe out of children started later; the write end is passed explicitly
    // to the script's ChildProcess below.
    if (pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    // setpriv starts the script with TERM as its parent-death signal. The script gets the display
    // range first and the -screen 0 geometry after it, and the caller's server arguments follow.
    std::vector<std::string> command{"setpriv", "--pdeathsig", "TERM", NUVO_XVFB_START, kDisplays,
                                     "-screen", "0", screen};
    command.insert(command.end(), serverArguments.begin(), serverArguments.end());
    // When suites side by side hold every display, the script waits for one to come free,
    // long enough for other tests to end and short of the test's own time limit.
    server_ = std::make_unique<ChildProcess>(std::move(command), Environment({"XVFB_START_WAIT=40"}), output[1]);
    // The parent's copy of the write end must close, or read would never see end of file when the
    // script exits without printing, and the loop would wait out every poll.
    close(output[1]);
    char c = 0;
    pollfd wait{output[0], POLLIN, 0};
    while (poll(&wait, 1, 50000) == 1 && read(output[0], &c, 1) == 1 && c != '\n') displayName_ += c;
    close(output[0]);
    // The name is read a byte at a time up to a newline, each byte allowed 50 s, longer than the
    // script's 40 s wait for a free display. A timeout or end of file leaves c other than '\n',
    // and an empty line leaves the name empty; either throws.
    if (c != '\n' || displayName_.empty()) {
        throw std::runtime_error(std::string("no display from tools/xvfb-start ") + kDisplays);
    }
    // displayName_ is what the script printed, for example ":93", the form KillServer later cuts
    // down to its number.
    display_ = XOpenDisplay(displayName_.c_str());
    if (display_ == nullptr) throw std::runtime_error("cannot connect to " + displayName_);
    // An unmapped 1x1 window of this connection: the window KeyboardGrabbedElsewhere grabs on and
    // the requestor on which ClipboardText receives the selection.
    helperWindow_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
}

XSession::~XSession() {
    // picture_ is reset first, while its display still runs; after KillServer display_ is null and
    // the close is skipped.
    picture_.reset();
    if (display_) XCloseDisplay(display_);
    server_->Terminate(5s);
}

// The session's four variables come first, then the sanitizer options pointing the programs at the
// shared lsan.supp, and the overrides last, so that EnvironmentWith can let them replace or remove
// earlier entries.
std::vector<std::string> XSession::Environment(const std::vector<std::string>& overrides) const {
    std::vector<std::string> variables{
        "DISPLAY=" + displayName_, "HOME=" + home_.Path().string(),
        "XDG_CONFIG_HOME=" + ConfigDir().string(),
        "XDG_RUNTIME_DIR=" + (home_.Path() / "runtime").string()};
    for (std::string& option : test_support::SanitizerOptionsForPrograms((shared_.Path() / "lsan.supp").string())) {
        variables.push_back(std::move(option));
    }
    variables.insert(variables.end(), overrides.begin(), overrides.end());
    return test_support::EnvironmentWith(variables);
}

std::filesystem::path XSession::ProgramForAnyUser() {
    // The copy is made only on the first call of a session; later calls find it and return the
    // same path.
    const std::filesystem::path copy = shared_.Path() / "nuvo_k48";
    if (!std::filesystem::exists(copy)) {
        std::filesystem::copy_file(NUVO_K48_PROGRAM, copy);
        std::filesystem::permissions(copy, kOpenToEveryone);
    }
    return copy;
}

std::unique_ptr<ChildProcess> XSession::StartProgram(const std::vector<std::string>& arguments,
                                                     const std::vector<std::string>& overrides,
                                                     const std::string& program) {
    // program becomes argv[0] and the arguments follow it.
    std::vector<std::string> command{program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return std::make_unique<ChildProcess>(std::move(command), Environment(overrides));
}

void XSession::ShowPattern() {
    // picture_ keeps the fixture running until KillServer or the destructor resets it.
    picture_ = std::make_unique<ChildProcess>(std::vector<std::string>{NUVO_TEST_PICTURE_PROGRAM},
                                              Environment());
    // The expected picture goes through AsScreenShowsIt, so at 16 bits a channel 0x80 is expected
    // as 0x84, as CaptureScreen will read it; WaitUntil polls whole-screen captures for up to 10
    // s.
    const Picture expected = AsScreenShowsIt(headless::PatternPicture(width_, height_));
    if (!WaitUntil([&] { return CaptureScreen() == expected; }, 10s)) {
        throw std::runtime_error("the test picture did not appear on " + displayName_);
    }
}

std::unique_ptr<ChildProcess> XSession::StartExpectedErrorBox(const std::string& text,
                                                              const std::string& title) {
    // The message box fixture gets the text and the title as its two arguments; the caller owns
    // the process and decides when it ends.
    return std::make_unique<ChildProcess>(
        std::vector<std::string>{NUVO_TEST_MESSAGE_BOX_PROGRAM, text, title}, Environment());
}

void XSession::Xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{"xdotool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ChildProcess tool(std::move(command), Environment());
    // Any status other than 0 from WaitForExit within 10 s throws.
    if (tool.WaitForExit(10s) != 0) throw std::runtime_error("xdotool failed");
}

void XSession::MovePointerRepeatedly(int count) {
    for (int i = 0; i < count; ++i) {
        // Alternating between (10,10) and (20,20) makes every event a real move; screen −1 lets
        // XTest use the pointer's current screen.
        const int at = i % 2 == 0 ? 10 : 20;
        XTestFakeMotionEvent(display_, -1, at, at, CurrentTime);
    }
    // XSync returns only once the server has handled every fake motion, which is what lets the
    // method promise that the moves were generated.
    XSync(display_, False);
}

void XSession::KillServer(ChildProcess* connecting) {
    // The fixture and this connection go before the kill, so nothing of the session's own still
    // holds the display when reclaim runs.
    picture_.reset();
    XCloseDisplay(display_);
    display_ = nullptr;
    // For ":93" the number is "93" and the lock file /tmp/.X93-lock, in which an X server writes
    // its process id as text; it is read here, before the kill, and handed to reclaim.
    const std::string number = displayName_.substr(1);
    std::string serverPid;
    std::ifstream("/tmp/.X" + number + "-lock") >> serverPid;
    // The server goes with the script that started it (its parent-death signal).
    kill(server_->Pid(), SIGKILL);
    server_->WaitForExit(5s);
    if (connecting != nullptr) connecting->WaitForExit(5s);
    // A killed server leaves its lock file and socket, which would keep the display taken.
    ChildProcess reclaim({NUVO_XVFB_START, "--reclaim", number, serverPid}, Environment());
    if (reclaim.WaitForExit(10s) != 0) throw std::runtime_error("the killed server of " + displayName_ + " stays");
}

void XSession::ResizeScreen(int width, int height) {
    // The mode is named after its size, for example "nuvo_320x200", so one size keeps one name for
    // the whole session.
    const std::string mode = "nuvo_" + std::to_string(width) + "x" + std::to_string(height);
    const auto xrandr = [this](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "xrandr");
        ChildProcess tool(std::move(arguments), Environment());
        if (tool.WaitForExit(10s) != 0) throw std::runtime_error("xrandr failed on " + displayName_);
    };
    // screenModes_ holds the names already created, so --newmode and --addmode run only the first
    // time a size is used; later resizes to it only select the mode.
    if (screenModes_.insert(mode).second) {
        // xrandr's mode line here gives only the visible width and height; the clock and every
        // other timing are 0.
        xrandr({"--newmode", mode, "0", std::to_string(width), "0", "0", "0", std::to_string(height), "0", "0", "0"});
        xrandr({"--addmode", "screen", mode});
    }
    xrandr({"--output", "screen", "--mode", mode});
    // Polls the root window's geometry for up to 5 s until it has the requested size.
    const bool resized = WaitUntil(
        [&] {
            Window root = 0;
            int x = 0, y = 0;
            unsigned int w = 0, h = 0, border = 0, depth = 0;
            XGetGeometry(display_, DefaultRootWindow(display_), &root, &x, &y, &w, &h, &border, &depth);
            return static_cast<int>(w) == width && static_cast<int>(h) == height;
        },
        5s);
    if (!resized) throw std::runtime_error("the screen of " + displayName_ + " kept its size");
    // width_ and height_ change only after success, so CaptureScreen reads the new size from then
    // on; a timeout throws with the old size kept.
    width_ = width;
    height_ = height;
}

Picture XSession::AsScreenShowsIt(Picture picture) {
    // With 8-bit masks at 24 bits both steps leave every pixel as it was; at lower depths each
    // channel is cut and widened as in the 0x80 to 0x84 example above.
    const Visual* visual = DefaultVisual(display_, DefaultScreen(display_));
    const ChannelMasks masks{visual->red_mask, visual->green_mask, visual->blue_mask};
    for (std::uint32_t& pixel : picture.pixels) pixel = RgbOf(PixelOf(pixel, masks), masks);
    return picture;
}

Picture XSession::Capture(int x, int y, int width, int height) {
    Picture picture{width, height, {}};
    // The region is in root coordinates. If XGetImage fails it returns null, its X error swallowed
    // by the handler, and the method throws.
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y,
                              static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr) throw std::runtime_error("cannot read the screen");
    const ChannelMasks masks{image->red_mask, image->green_mask, image->blue_mask};
    // Eight bits a channel in place already: a large screen is read as fast as it can be.
    const bool plainRgb = masks.red == 0xFF0000 && masks.green == 0xFF00 && masks.blue == 0xFF;
    // Pixels go in row by row from the top, at index row × width + column.
    picture.pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const unsigned long pixel = XGetPixel(image, column, row);
            picture.pixels.push_back(plainRgb ? static_cast<std::uint32_t>(pixel & 0xFFFFFF) : RgbOf(pixel, masks));
        }
    }
    // XDestroyImage frees the image together with its pixel data.
    XDestroyImage(image);
    return picture;
}

Picture XSession::CaptureWindow(XWindow window) {
    // The window's x and y are relative to its parent, so they are screen positions only for root
    // children; the border is not captured.
    const Bounds bounds = WindowBounds(window);
    return Capture(bounds.left, bounds.top, bounds.width, bounds.height);
}

std::vector<XWindow> XSession::TopLevelWindows() {
    const std::vector<Window> children = RootChildren(display_);
    // Each Window of the query becomes an XWindow, keeping the stacking order.
    return {children.begin(), children.end()};
}

std::string XSession::WindowClass(XWindow window) {
    XClassHint hint{};
    // No WM_CLASS, a window already gone, or a hint without a class part all give "".
    if (!XGetClassHint(display_, window, &hint)) return "";
    std::string name = hint.res_class ? hint.res_class : "";
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return name;
}

// No window manager runs in these sessions, so the top-level windows are root children.
std::vector<XWindow> XSession::MappedWindowsOfClass(std::string_view className) {
    // Only the root's direct children are checked, bottom first, and each must both carry the
    // class and be viewable.
    std::vector<XWindow> found;
    for (Window window : RootChildren(display_)) {
        if (HasClass(display_, window, className) && Viewable(display_, window)) {
            found.push_back(window);
        }
    }
    return found;
}

std::vector<XWindow> XSession::MappedWindowsTitled(std::string_view title) {
    std::vector<XWindow> found;
    for (Window window : RootChildren(display_)) {
        // The title comes from _NET_WM_NAME alone, so a window that sets only WM_NAME never
        // matches a non-empty title.
        if (Viewable(display_, window) && WindowTitle(window) == title) found.push_back(window);
    }
    return found;
}

XSession::Bounds XSession::WindowBounds(XWindow window) {
    XWindowAttributes attributes{};
    // A failed query leaves the attributes zeroed, so a vanished window has bounds {0, 0, 0, 0}; x
    // and y are relative to the parent.
    XGetWindowAttributes(display_, window, &attributes);
    return {attributes.x, attributes.y, attributes.width, attributes.height};
}

bool XSession::OverrideRedirect(XWindow window) {
    XWindowAttributes attributes{};
    // A window that cannot be queried counts as not override-redirect.
    return XGetWindowAttributes(display_, window, &attributes) && attributes.override_redirect;
}

XWindow XSession::TopmostWindow() {
    const std::vector<Window> children = RootChildren(display_);  // bottom to top
    // Walking from the end finds the highest viewable window first; 0 means no root child is
    // viewable.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (Viewable(display_, *it)) return *it;
    }
    return 0;
}

std::string XSession::WindowTitle(XWindow window) {
    // Both atoms are interned, created if absent, on every call.
    const Atom netName = XInternAtom(display_, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    // Reads at most 1024 32-bit units (4096 bytes) and asks for UTF8_STRING; with 8-bit data,
    // items is the byte count.
    if (XGetWindowProperty(display_, window, netName, 0, 1024, False, utf8, &type, &format,
                           &items, &after, &data) == Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<char*>(data), items);
    }
    if (data) XFree(data);
    return title;
}

std::vector<std::string> XSession::WindowStates(XWindow window) {
    const Atom state = XInternAtom(display_, "_NET_WM_STATE", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<std::string> names;
    // Xlib returns format-32 property data as an array of long, which is why it can be read as
    // Atom; at most 64 atoms are fetched.
    if (XGetWindowProperty(display_, window, state, 0, 64, False, XA_ATOM, &type, &format, &items,
                           &after, &data) == Success &&
        data != nullptr) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < items; ++i) {
            // Each name is allocated by Xlib and freed after copying; an atom without a name is
            // kept as "".
            char* name = XGetAtomName(display_, atoms[i]);
            names.emplace_back(name ? name : "");
            if (name) XFree(name);
        }
    }
    if (data) XFree(data);
    return names;
}

bool XSession::FixedSize(XWindow window, int width, int height) {
    XSizeHints hints{};
    long supplied = 0;
    // No WM_NORMAL_HINTS gives false; otherwise both PMinSize and PMaxSize must be set and both
    // limits must equal the given size.
    if (!XGetWMNormalHints(display_, window, &hints, &supplied)) return false;
    return (hints.flags & PMinSize) && (hints.flags & PMaxSize) && hints.min_width == width &&
           hints.max_width == width && hints.min_height == height && hints.max_height == height;
}

void XSession::CreateFramedClient(std::string_view className) {
    const Window root = DefaultRootWindow(display_);
    // The frame is 100x100 on the root, and the client fills it below a 20-pixel strip at the top;
    // neither window is mapped or destroyed before the connection closes.
    const Window frame = XCreateSimpleWindow(display_, root, 0, 0, 100, 100, 0, 0, 0);
    const Window client = XCreateSimpleWindow(display_, frame, 0, 20, 100, 80, 0, 0, 0);
    // XClassHint takes non-const char pointers, so the names are copied into strings that live
    // until XSetClassHint returns.
    std::string instance = "client", klass(className);
    XClassHint hint{instance.data(), klass.data()};
    XSetClassHint(display_, client, &hint);
    const Atom wmState = XInternAtom(display_, "WM_STATE", False);
    // WM_STATE holds a state and an icon window, here NormalState and None, as a window manager
    // sets it on a managed client.
    const long normalState[2] = {NormalState, None};
    XChangeProperty(display_, client, wmState, wmState, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(normalState), 2);
    // XSync makes the windows and properties exist on the server before other clients look for
    // them.
    XSync(display_, False);
}

XWindow XSession::TransientFor(XWindow window) {
    Window owner = 0;
    // 0 when the window has no WM_TRANSIENT_FOR.
    return XGetTransientForHint(display_, window, &owner) ? owner : 0;
}

XWindow XSession::FocusedWindow() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    // The focus may also be None (0) or PointerRoot rather than a client window.
    return focus;
}

void XSession::RequestClose(XWindow window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // The WM_DELETE_WINDOW protocol message: data.l[0] names the protocol and data.l[1] carries
    // the time.
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With NoEventMask the event goes to the client that created the window; XFlush sends it
    // without waiting for that client to act.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
}

void XSession::DestroyWindow(XWindow window) {
    XDestroyWindow(display_, window);
    // XSync returns once the server has destroyed the window and its subwindows.
    XSync(display_, False);
}

bool XSession::KeyboardGrabbedElsewhere() {
    // The grab is tried on helperWindow_. Only AlreadyGrabbed answers true, so any other failure
    // also reads as false, and a grab that succeeds is released at once.
    const int result = XGrabKeyboard(display_, helperWindow_, False, GrabModeAsync,
                                     GrabModeAsync, CurrentTime);
    if (result == GrabSuccess) XUngrabKeyboard(display_, CurrentTime);
    XSync(display_, False);
    return result == AlreadyGrabbed;
}

bool XSession::PointerGrabbedElsewhere() {
    // The grab goes on the root with an event mask of 0; as with the keyboard, only AlreadyGrabbed
    // answers true and a successful grab is released at once.
    const int result = XGrabPointer(display_, DefaultRootWindow(display_), False, 0,
                                    GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    if (result == GrabSuccess) XUngrabPointer(display_, CurrentTime);
    XSync(display_, False);
    return result == AlreadyGrabbed;
}

bool XSession::CursorInvisible() {
    XFixesCursorImage* cursor = XFixesGetCursorImage(display_);
    if (cursor == nullptr) throw std::runtime_error("cannot read the cursor");
    bool invisible = true;
    // XFixes cursor pixels are ARGB with the alpha in bits 24 to 31. Any pixel with nonzero alpha
    // makes the cursor visible, and a cursor of 0x0 pixels counts as invisible.
    for (int i = 0; i < cursor->width * cursor->height; ++i) {
        if ((cursor->pixels[i] >> 24) != 0) invisible = false;
    }
    // The cursor image is a single allocation freed with XFree.
    XFree(cursor);
    return invisible;
}

void XSession::StartWatchingCursor() {
    int errorBase = 0;
    // XFixes events are numbered from fixesEventBase_, which CursorChangedWhileMapped adds to
    // XFixesCursorNotify.
    XFixesQueryExtension(display_, &fixesEventBase_, &errorBase);
    // Cursor changes are reported on the root, and SubstructureNotify brings the UnmapNotify and
    // DestroyNotify of root children.
    XFixesSelectCursorInput(display_, DefaultRootWindow(display_), XFixesDisplayCursorNotifyMask);
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XSync(display_, True);  // forget what happened before
}

bool XSession::CursorChangedWhileMapped(XWindow window, Milliseconds timeout) {
    bool changed = false, gone = false;
    WaitUntil(
        [&] {
            XSync(display_, False);
            // Events are read in the order the server sent them, and draining stops at the
            // window's unmap or destroy. A cursor event is counted before gone is set, and cursor
            // changes after the window left stay queued uncounted.
            while (!gone && XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == fixesEventBase_ + XFixesCursorNotify) changed = true;
                gone = (event.type == UnmapNotify && event.xunmap.window == window) ||
                       (event.type == DestroyNotify && event.xdestroywindow.window == window);
            }
            return gone;
        },
        timeout);
    // True only if the window went away within the timeout with at least one cursor change before
    // it. Events matching neither are taken off the queue, so MapsCounted never sees them.
    return gone && changed;
}

void XSession::StartCountingMaps() {
    // SubstructureNotify on the root reports MapNotify for its direct children only, so windows
    // mapped inside others are not counted.
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XSync(display_, True);  // forget what happened before
    mapsCounted_ = 0;
}

int XSession::MapsCounted() {
    XSync(display_, False);
    // Every queued event is consumed here and only MapNotify counted; the total accumulates across
    // calls until StartCountingMaps resets it.
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == MapNotify) ++mapsCounted_;
    }
    return mapsCounted_;
}

std::string XSession::ClipboardText() {
    const Atom clipboard = XInternAtom(display_, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    const Atom target = XInternAtom(display_, "NUVO_TEST_CLIPBOARD", False);
    // Asks the CLIPBOARD owner to convert to UTF8_STRING into the NUVO_TEST_CLIPBOARD property of
    // helperWindow_; the answer is a SelectionNotify, which arrives whatever the window's event
    // mask.
    XConvertSelection(display_, clipboard, utf8, target, helperWindow_, CurrentTime);
    XFlush(display_);
    XEvent event{};
    const bool answered = WaitUntil(
        [&] { return XCheckTypedWindowEvent(display_, helperWindow_, SelectionNotify, &event); },
        3s);
    // No answer within 3 s, or a property of None (no owner, or a refused conversion), gives "".
    if (!answered || event.xselection.property == None) return {};
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    // Reads up to 1 << 16 32-bit units (256 KiB) of any type and deletes the property in the same
    // call, so the next request finds none left over.
    if (XGetWindowProperty(display_, helperWindow_, target, 0, 1 << 16, True, AnyPropertyType,
                           &type, &format, &items, &after, &data) == Success &&
        data != nullptr) {
        text.assign(reinterpret_cast<char*>(data), items);
    }
    if (data) XFree(data);
    return text;
}

}  // namespace nuvo::qt_test
