// A connection to the X server as the program holds it: closed with its owner, errors of
// requests caught where they are expected, and the loss of the server the end of the
// program.
#pragma once

#include <memory>

struct _XDisplay;

namespace nuvo::x11 {

struct XConnectionCloser {
    void operator()(_XDisplay* display) const;
};
using XConnection = std::unique_ptr<_XDisplay, XConnectionCloser>;

// A connection to the display named by $DISPLAY; null if the server refuses one.
XConnection OpenConnection();

// From here on, a broken connection to the X server (the server gone, or killed) ends the
// process with one line on stderr and status 1: nothing can be shown or restored any more.
void EndProgramWhenServerIsLost();

// Errors of requests on one connection, caught instead of passed to the program's
// handler while the trap lives: windows of other clients may vanish while we look at
// them, a server may refuse to share memory. Traps nest; errors on other connections go
// on to the handler that was there before the first trap.
class XErrorTrap {
public:
    explicit XErrorTrap(_XDisplay* display);
    // Waits for the answers to the requests made meanwhile, so their errors land here.
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // Waits for the answers to the requests made so far; true if one was an error since
    // the trap was set or last asked.
    bool TakeCaught();

private:
    friend int TrapXError(_XDisplay*, void*);
    _XDisplay* display_;
    XErrorTrap* outer_;
    bool caught_ = false;
};

}  // namespace nuvo::x11
