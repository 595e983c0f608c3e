// The instance guard's record of an open window in a Wayland session, where no client can
// list another's windows: a lock named by the compositor ($WAYLAND_DISPLAY) and the window
// class in $XDG_RUNTIME_DIR, held while the window exists. The kernel drops it with the
// process, so a crash leaves none behind. Outside a Wayland session there is none.
#pragma once

#include <string_view>

namespace nuvo::wayland {

class WindowClassLock {
public:
    // Takes the lock of this class (nothing happens outside a Wayland session).
    explicit WindowClassLock(std::string_view className);
    ~WindowClassLock();
    WindowClassLock(const WindowClassLock&) = delete;
    WindowClassLock& operator=(const WindowClassLock&) = delete;

    // True while a window of this class holds its lock, in any process of the session.
    static bool Held(std::string_view className);

private:
    int descriptor_ = -1;
};

}  // namespace nuvo::wayland
