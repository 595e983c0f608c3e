// A watch on the session's idle time, whichever service offers it. A watch reports UserIdle
// once the user has been idle for the timeout, and again only after input and a further
// idle timeout. Watches run on GLib's default main context.
#pragma once

#include <memory>
#include <string>

namespace nuvo::idle {

class IdleListener {
public:
    virtual void UserIdle() = 0;
    // The service went away (the compositor or the desktop shell ended); no more events.
    virtual void WatchLost(const std::string& why) = 0;

protected:
    ~IdleListener() = default;
};

class IdleWatch {
public:
    virtual ~IdleWatch() = default;
};

// Through the compositor's idle protocol (ext_idle_notifier_v1, else org_kde_kwin_idle),
// when WAYLAND_DISPLAY names a compositor that offers one. Otherwise null, and `whyNot`
// says why.
std::unique_ptr<IdleWatch> WatchWaylandIdle(unsigned timeoutMs, IdleListener& listener,
                                            std::string& whyNot);

// Through mutter's org.gnome.Mutter.IdleMonitor on the session bus (GNOME, where there is
// no idle protocol for clients). Otherwise null, and `whyNot` says why.
std::unique_ptr<IdleWatch> WatchMutterIdle(unsigned timeoutMs, IdleListener& listener,
                                           std::string& whyNot);

}  // namespace nuvo::idle
