// Qt's xcb plugin (Qt 6.4) reads replies it never got when the X server goes away while it
// connects, and crashes with SIGSEGV. While the guard lives, such a crash ends the process
// like any other lost server: one line on stderr, status 1. A crash while the server still
// answers, or on a display this cannot check (a TCP one), stays the crash it is.
#pragma once

#include <signal.h>

namespace nuvo::x11 {

class LostServerCrashGuard {
public:
    // Watches the server that DISPLAY names.
    LostServerCrashGuard();
    ~LostServerCrashGuard();
    LostServerCrashGuard(const LostServerCrashGuard&) = delete;
    LostServerCrashGuard& operator=(const LostServerCrashGuard&) = delete;

private:
    bool installed_ = false;
    struct sigaction previous_{};
};

}  // namespace nuvo::x11
