// The compositor's own idle protocol: one notification object for our timeout on the first
// seat, its idled/resumed events as they come.
#include <glib-unix.h>
#include <glib.h>
#include <wayland-client.h>

#include <cstdlib>
#include <cstring>

#include "idle-client-protocol.h"
#include "platform/idle/idle_watch.h"
#ifdef NUVO_HAVE_EXT_IDLE_NOTIFY
#include "ext-idle-notify-v1-client-protocol.h"
#endif

namespace nuvo::idle {
namespace {

// Owns its own Wayland connection. Start binds the seat and the idle globals through one registry
// roundtrip and creates one idle notification on the preferred protocol. It then hooks the
// connection's fd into GLib's default context, so OnReadable dispatches idle events to the
// listener.
class WaylandIdleWatch : public IdleWatch {
public:
    WaylandIdleWatch(wl_display* display, IdleListener& listener) : display_(display), listener_(listener) {}
    // Removes the fd source first, so no dispatch runs on a disconnected display, then releases
    // protocol objects before the registry and display they came from.
    ~WaylandIdleWatch() override {
        if (source_ != 0) g_source_remove(source_);
#ifdef NUVO_HAVE_EXT_IDLE_NOTIFY
        if (extNotification_) ext_idle_notification_v1_destroy(extNotification_);
        if (extNotifier_) ext_idle_notifier_v1_destroy(extNotifier_);
#endif
        if (kdeTimeout_) org_kde_kwin_idle_timeout_release(kdeTimeout_);
        if (kdeIdle_) org_kde_kwin_idle_destroy(kdeIdle_);
        if (seat_) wl_seat_destroy(seat_);
        if (registry_) wl_registry_destroy(registry_);
        wl_display_disconnect(display_);
    }
    WaylandIdleWatch(const WaylandIdleWatch&) = delete;
    WaylandIdleWatch& operator=(const WaylandIdleWatch&) = delete;

    // Binds the seat and an idle protocol; false with `whyNot` when either is missing.
    bool Start(unsigned timeoutMs, std::string& whyNot) {
        registry_ = wl_display_get_registry(display_);
        wl_registry_add_listener(registry_, &kRegistryListener, this);
        // The roundtrip makes the compositor announce its globals, so OnGlobal has run for each of
        // them before the checks below.
        if (wl_display_roundtrip(display_) < 0) {
            whyNot = "the Wayland compositor closed the connection";
            return false;
        }
        if (!seat_) {
            whyNot = "the Wayland compositor offers no seat";
            return false;
        }
        bool watching = false;
#ifdef NUVO_HAVE_EXT_IDLE_NOTIFY
        // ext_idle_notifier_v1 is used whenever it is offered and built in; KDE's protocol is used
        // only otherwise, as watching stays false without it.
        if (extNotifier_) {
            watching = true;
            extNotification_ = ext_idle_notifier_v1_get_idle_notification(extNotifier_, timeoutMs, seat_);
            ext_idle_notification_v1_add_listener(extNotification_, &kExtListener, this);
        }
#endif
        if (!watching && kdeIdle_) {
            watching = true;
            kdeTimeout_ = org_kde_kwin_idle_get_idle_timeout(kdeIdle_, seat_, timeoutMs);
            org_kde_kwin_idle_timeout_add_listener(kdeTimeout_, &kKdeListener, this);
        }
        if (!watching) {
            whyNot = "the Wayland compositor offers no idle protocol";
            return false;
        }
        // Requests are only queued until flushed; without this the compositor never sees the
        // notification request and no events arrive to wake OnReadable.
        if (wl_display_flush(display_) < 0) {
            whyNot = "the Wayland compositor closed the connection";
            return false;
        }
        // G_IO_HUP and G_IO_ERR are watched too, so a closed connection also wakes OnReadable,
        // where the failing dispatch reports the loss.
        source_ = g_unix_fd_add(wl_display_get_fd(display_),
                                static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                &WaylandIdleWatch::OnReadable, this);
        return true;
    }

private:
    static gboolean OnReadable(gint, GIOCondition, gpointer data) {
        auto* self = static_cast<WaylandIdleWatch*>(data);
        // wl_display_dispatch reads and runs queued events, whose listeners below call UserIdle,
        // and a negative result means the connection failed. source_ is zeroed because returning
        // G_SOURCE_REMOVE already removes the source, so the destructor must not remove it again.
        if (wl_display_dispatch(self->display_) < 0 || wl_display_flush(self->display_) < 0) {
            self->source_ = 0;
            self->listener_.WatchLost("the Wayland compositor went away");
            return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
    }

    static void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
        auto* self = static_cast<WaylandIdleWatch*>(data);
        // Only the first seat, and the first global of each idle protocol, is bound, each at
        // version 1.
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->seat_) {
            self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        } else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0 && !self->kdeIdle_) {
            self->kdeIdle_ =
                static_cast<org_kde_kwin_idle*>(wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
        }
#ifdef NUVO_HAVE_EXT_IDLE_NOTIFY
        else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0 && !self->extNotifier_) {
            self->extNotifier_ = static_cast<ext_idle_notifier_v1*>(
                wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
        }
#endif
    }
    // Removed globals are ignored; bound objects stay until the destructor.
    static void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
    static constexpr wl_registry_listener kRegistryListener{&OnGlobal, &OnGlobalRemove};

    static void OnIdle(void* data, org_kde_kwin_idle_timeout*) {
        static_cast<WaylandIdleWatch*>(data)->listener_.UserIdle();
    }
    // The compositor reports idle again only after this: nothing to do here.
    static void OnResumed(void*, org_kde_kwin_idle_timeout*) {}
    static constexpr org_kde_kwin_idle_timeout_listener kKdeListener{&OnIdle, &OnResumed};

#ifdef NUVO_HAVE_EXT_IDLE_NOTIFY
    static void OnIdled(void* data, ext_idle_notification_v1*) {
        static_cast<WaylandIdleWatch*>(data)->listener_.UserIdle();
    }
    static void OnExtResumed(void*, ext_idle_notification_v1*) {}
    static constexpr ext_idle_notification_v1_listener kExtListener{&OnIdled, &OnExtResumed};
    ext_idle_notifier_v1* extNotifier_ = nullptr;
    ext_idle_notification_v1* extNotification_ = nullptr;
#endif

    wl_display* display_;
    IdleListener& listener_;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    org_kde_kwin_idle* kdeIdle_ = nullptr;
    org_kde_kwin_idle_timeout* kdeTimeout_ = nullptr;
    // The GLib source watching the display fd; 0 when none is installed.
    guint source_ = 0;
};

}  // namespace

std::unique_ptr<IdleWatch> WatchWaylandIdle(unsigned timeoutMs, IdleListener& listener, std::string& whyNot) {
    // Only a session that names its compositor is a Wayland session; libwayland's fallback
    // to "wayland-0" would find a compositor of some other session.
    const char* name = std::getenv("WAYLAND_DISPLAY");
    // An empty WAYLAND_DISPLAY counts as unset.
    if (!name || !*name) {
        whyNot = "WAYLAND_DISPLAY is not set";
        return nullptr;
    }
    // A null name makes libwayland use WAYLAND_DISPLAY, which was checked above.
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        whyNot = std::string("cannot connect to the Wayland compositor ") + name;
        return nullptr;
    }
    auto watch = std::make_unique<WaylandIdleWatch>(display, listener);
    // On failure the watch's destructor releases whatever Start bound and disconnects the display.
    if (!watch->Start(timeoutMs, whyNot)) return nullptr;
    return watch;
}

}  // namespace nuvo::idle
