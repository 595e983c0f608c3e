#include "platform/wayland/window_class_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <string>

namespace nuvo::wayland {
namespace {

// One lock per compositor and class: the session's runtime folder is the user's, who may
// run other sessions (X servers of their own) beside it.
int OpenLockFile(std::string_view className) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* compositor = std::getenv("WAYLAND_DISPLAY");
    if (runtime == nullptr || runtime[0] != '/' || compositor == nullptr || compositor[0] == '\0') return -1;
    std::string session = compositor;
    std::ranges::replace(session, '/', '_');
    const std::string path =
        std::string(runtime) + "/nuvo_k48-" + session + "-" + std::string(className) + ".lock";
    return open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

}  // namespace

WindowClassLock::WindowClassLock(std::string_view className) : descriptor_(OpenLockFile(className)) {
    if (descriptor_ >= 0 && flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
        close(descriptor_);
        descriptor_ = -1;
    }
}

WindowClassLock::~WindowClassLock() {
    if (descriptor_ >= 0) close(descriptor_);
}

bool WindowClassLock::Held(std::string_view className) {
    const int descriptor = OpenLockFile(className);
    if (descriptor < 0) return false;
    // Locks belong to open files: another open file of this very process conflicts too.
    const bool held = flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(descriptor);
    return held;
}

}  // namespace nuvo::wayland
