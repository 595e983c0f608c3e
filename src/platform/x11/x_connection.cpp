/*
 * Owns the X display connection through a unique_ptr closer, makes a lost server end the process,
 * and lets scoped XErrorTrap objects catch request errors per display. Traps form a stack through
 * innermostTrap and each trap's outer_; one process-wide handler, installed by the first trap,
 * asks TrapXError for a matching trap and otherwise calls the handler it replaced.
 */
#include "platform/x11/x_connection.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>

namespace nuvo::x11 {
namespace {

XErrorTrap* innermostTrap = nullptr;
XErrorHandler handlerBeforeTraps = nullptr;
bool trapHandlerInstalled = false;

[[noreturn]] int EndOnLostServer(Display*) {
    static const char kLine[] = "nuvo_k48: lost the connection to the X display\n";
    // Only write and _exit are used, so no stdio buffers or destructors run against a connection
    // that is already gone; the length leaves out the closing NUL.
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kLine, sizeof kLine - 1);
    _exit(1);
}

}  // namespace

int TrapXError(Display* display, void*) {
    for (XErrorTrap* trap = innermostTrap; trap != nullptr; trap = trap->outer_) {
        if (trap->display_ == display) {
            trap->caught_ = true;
            return 0;
        }
    }
    // -1 tells DispatchXError to pass the error on.
    return -1;
}

namespace {

int DispatchXError(Display* display, XErrorEvent* error) {
    if (TrapXError(display, error) == 0) return 0;
    return handlerBeforeTraps != nullptr ? handlerBeforeTraps(display, error) : 0;
}

}  // namespace

void XConnectionCloser::operator()(Display* display) const { XCloseDisplay(display); }

XConnection OpenConnection() { return XConnection(XOpenDisplay(nullptr)); }

void EndProgramWhenServerIsLost() { XSetIOErrorHandler(EndOnLostServer); }

XErrorTrap::XErrorTrap(Display* display) : display_(display), outer_(innermostTrap) {
    // Earlier requests' errors are not ours to catch.
    XSync(display_, False);
    if (!trapHandlerInstalled) {
        handlerBeforeTraps = XSetErrorHandler(DispatchXError);
        trapHandlerInstalled = true;
    }
    innermostTrap = this;
}

XErrorTrap::~XErrorTrap() {
    XSync(display_, False);
    // Traps must end in reverse order of creation, as scoped objects do.
    innermostTrap = outer_;
}

bool XErrorTrap::TakeCaught() {
    XSync(display_, False);
    const bool caught = caught_;
    caught_ = false;
    return caught;
}

}  // namespace nuvo::x11
