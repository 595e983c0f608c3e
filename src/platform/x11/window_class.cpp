/*
 * Tells whether any window on the display carries a given WM_CLASS class name, and sets that name
 * on our own windows. The search looks at each direct child of the root and, if that child lacks
 * the class, at the client a reparenting window manager keeps inside it. That client is the first
 * window with a WM_STATE property, searched level by level through a bounded depth.
 */
#include "platform/x11/window_class.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>

#include "platform/x11/x_connection.h"

namespace nuvo::x11 {
namespace {

// How deep below a root child a window manager's frame may hold its client.
constexpr int kMaxFrameDepth = 4;

// Only res_class is compared, and both strings that XGetClassHint allocates are freed. A window
// with no class hint gives false.
bool HasClass(Display* display, Window window, std::string_view className) {
    XClassHint hint{};
    if (!XGetClassHint(display, window, &hint)) return false;
    const bool match = hint.res_class != nullptr && className == hint.res_class;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return match;
}

// The client window a window manager keeps inside `frame`: the first descendant, level
// by level, that carries WM_STATE; 0 if there is none.
Window ClientWindow(Display* display, Atom wmState, Window frame, int depth) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // The first call passes depth 1, so windows up to four levels below a root child are checked.
    if (depth > kMaxFrameDepth || !XQueryTree(display, frame, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // A length of 0 reads no data and only asks whether WM_STATE exists: type comes back None
        // when it does not.
        if (XGetWindowProperty(display, children[i], wmState, 0, 0, False, AnyPropertyType, &type, &format, &items,
                               &after, &data) == Success) {
            if (data) XFree(data);
            if (type != None) found = children[i];
        }
    }
    // Every child is checked for WM_STATE before any is descended into, so the shallowest client
    // wins.
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        found = ClientWindow(display, wmState, children[i], depth + 1);
    }
    if (children) XFree(children);
    return found;
}

}  // namespace

bool WindowOfClassExists(Display* display, std::string_view className) {
    XErrorTrap vanishedWindows(display);
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return false;
    bool found = false;
    for (unsigned int i = 0; i < count && !found; ++i) {
        if (HasClass(display, children[i], className)) {
            found = true;
        } else if (Window client = ClientWindow(display, wmState, children[i], 1); client != 0) {
            found = HasClass(display, client, className);
        }
    }
    if (children) XFree(children);
    return found;
}

void SetWindowClass(Display* display, unsigned long window, std::string_view instanceName,
                    std::string_view className) {
    std::string instance(instanceName);
    std::string klass(className);
    // XClassHint takes non-const char pointers, and a string_view need not end in a null. The
    // std::string copies supply writable, null-terminated buffers.
    XClassHint hint{instance.data(), klass.data()};
    XSetClassHint(display, window, &hint);
    XSync(display, False);
}

}  // namespace nuvo::x11
