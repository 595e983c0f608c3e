// mutter's idle monitor on the session bus: an idle watch for our timeout. Input resets it,
// and it fires once for each time the user stays idle that long, so it fires again only
// after input.
#include <gio/gio.h>

#include "platform/idle/idle_watch.h"

namespace nuvo::idle {
namespace {

constexpr const char* kService = "org.gnome.Mutter.IdleMonitor";
constexpr const char* kPath = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* kInterface = "org.gnome.Mutter.IdleMonitor";
// Bounds the synchronous AddIdleWatch call, so Start fails within five seconds when nothing on the
// session bus answers.
constexpr int kCallTimeoutMs = 5000;

class MutterIdleWatch : public IdleWatch {
public:
    MutterIdleWatch(GDBusConnection* bus, unsigned timeoutMs, IdleListener& listener)
        : bus_(bus), timeoutMs_(timeoutMs), listener_(listener) {}
    ~MutterIdleWatch() override {
        if (nameWatch_ != 0) g_bus_unwatch_name(nameWatch_);
        if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
        // Our watches go with our connection; removing them needs no round trip.
        g_object_unref(bus_);
    }
    MutterIdleWatch(const MutterIdleWatch&) = delete;
    MutterIdleWatch& operator=(const MutterIdleWatch&) = delete;

    bool Start(std::string& whyNot) {
        // Subscribed first, so a watch that fires at once is not missed.
        subscription_ = g_dbus_connection_signal_subscribe(bus_, kService, kInterface, "WatchFired", kPath,
                                                           nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                           &MutterIdleWatch::OnWatchFired, this, nullptr);
        GError* error = nullptr;
        // AddIdleWatch takes the timeout as a 64-bit millisecond count and returns the new watch's
        // id; WatchFired carries that id, so it is kept in idleWatch_.
        GVariant* reply = g_dbus_connection_call_sync(
            bus_, kService, kPath, kInterface, "AddIdleWatch", g_variant_new("(t)", static_cast<guint64>(timeoutMs_)),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
        if (!reply) {
            whyNot = std::string("GNOME's idle monitor is not there: ") + error->message;
            g_error_free(error);
            return false;
        }
        g_variant_get(reply, "(u)", &idleWatch_);
        g_variant_unref(reply);
        // The name watch is added only once the monitor has answered; its vanished callback tells
        // the listener that the monitor is gone.
        nameWatch_ = g_bus_watch_name_on_connection(bus_, kService, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                                                    &MutterIdleWatch::OnServiceVanished, this, nullptr);
        return true;
    }

private:
    static void OnWatchFired(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                             GVariant* parameters, gpointer data) {
        auto* self = static_cast<MutterIdleWatch*>(data);
        guint id = 0;
        g_variant_get(parameters, "(u)", &id);
        // WatchFired signals carrying any other watch id are ignored.
        if (id == self->idleWatch_) self->listener_.UserIdle();
    }
    // Called when the monitor's bus name has no owner, as when the shell ends.
    static void OnServiceVanished(GDBusConnection*, const gchar*, gpointer data) {
        static_cast<MutterIdleWatch*>(data)->listener_.WatchLost("GNOME's idle monitor went away");
    }

    GDBusConnection* bus_;
    unsigned timeoutMs_;
    IdleListener& listener_;
    guint subscription_ = 0;
    guint nameWatch_ = 0;
    // The id returned by AddIdleWatch; 0 until Start succeeds.
    guint idleWatch_ = 0;
};

}  // namespace

std::unique_ptr<IdleWatch> WatchMutterIdle(unsigned timeoutMs, IdleListener& listener, std::string& whyNot) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        whyNot = std::string("no session bus: ") + error->message;
        g_error_free(error);
        return nullptr;
    }
    // The watch takes over the bus reference from g_bus_get_sync and drops it in its destructor.
    auto watch = std::make_unique<MutterIdleWatch>(bus, timeoutMs, listener);
    // On failure the unique_ptr destroys the watch here, which unsubscribes and releases the bus.
    if (!watch->Start(whyNot)) return nullptr;
    return watch;
}

}  // namespace nuvo::idle
