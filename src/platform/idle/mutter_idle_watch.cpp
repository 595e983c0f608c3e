// mutter's idle monitor on the session bus: a repeating idle watch for our timeout, and
// after each time it fires a one-shot watch for the user's next input.
#include <gio/gio.h>

#include "platform/idle/idle_watch.h"

namespace nuvo::idle {
namespace {

constexpr const char* kService = "org.gnome.Mutter.IdleMonitor";
constexpr const char* kPath = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* kInterface = "org.gnome.Mutter.IdleMonitor";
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

    std::string Name() const override { return kService; }

    bool Start(std::string& whyNot) {
        // Subscribed first, so a watch that fires at once is not missed.
        subscription_ = g_dbus_connection_signal_subscribe(bus_, kService, kInterface, "WatchFired", kPath,
                                                           nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                           &MutterIdleWatch::OnWatchFired, this, nullptr);
        GError* error = nullptr;
        if (!Call("AddIdleWatch", g_variant_new("(t)", static_cast<guint64>(timeoutMs_)), &idleWatch_, &error)) {
            whyNot = std::string("GNOME's idle monitor is not there: ") + error->message;
            g_error_free(error);
            return false;
        }
        nameWatch_ = g_bus_watch_name_on_connection(bus_, kService, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                                                    &MutterIdleWatch::OnServiceVanished, this, nullptr);
        return true;
    }

private:
    // A method of the monitor that answers with one watch id.
    bool Call(const char* method, GVariant* parameters, guint* watchId, GError** error) {
        GVariant* reply = g_dbus_connection_call_sync(bus_, kService, kPath, kInterface, method, parameters,
                                                      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
                                                      kCallTimeoutMs, nullptr, error);
        if (!reply) return false;
        g_variant_get(reply, "(u)", watchId);
        g_variant_unref(reply);
        return true;
    }

    void WatchForInput() {
        GError* error = nullptr;
        if (!Call("AddUserActiveWatch", nullptr, &activeWatch_, &error)) {
            listener_.WatchLost(std::string("GNOME's idle monitor failed: ") + error->message);
            g_error_free(error);
            return;
        }
        // Input between the idle watch firing and this watch being added would go unseen:
        // an idle time shorter than ours tells of it.
        GVariant* reply = g_dbus_connection_call_sync(bus_, kService, kPath, kInterface, "GetIdletime", nullptr,
                                                      G_VARIANT_TYPE("(t)"), G_DBUS_CALL_FLAGS_NONE,
                                                      kCallTimeoutMs, nullptr, nullptr);
        if (!reply) return;
        guint64 idleMs = 0;
        g_variant_get(reply, "(t)", &idleMs);
        g_variant_unref(reply);
        if (idleMs >= timeoutMs_) return;
        g_dbus_connection_call(bus_, kService, kPath, kInterface, "RemoveWatch", g_variant_new("(u)", activeWatch_),
                               nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr, nullptr);
        activeWatch_ = 0;
        listener_.UserActive();
    }

    static void OnWatchFired(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                             GVariant* parameters, gpointer data) {
        auto* self = static_cast<MutterIdleWatch*>(data);
        guint id = 0;
        g_variant_get(parameters, "(u)", &id);
        if (id == 0) return;
        if (id == self->idleWatch_ && self->activeWatch_ == 0) {
            self->listener_.UserIdle();
            self->WatchForInput();
        } else if (id == self->activeWatch_) {
            self->activeWatch_ = 0;  // a user-active watch fires once and is gone
            self->listener_.UserActive();
        }
    }
    static void OnServiceVanished(GDBusConnection*, const gchar*, gpointer data) {
        static_cast<MutterIdleWatch*>(data)->listener_.WatchLost("GNOME's idle monitor went away");
    }

    GDBusConnection* bus_;
    unsigned timeoutMs_;
    IdleListener& listener_;
    guint subscription_ = 0;
    guint nameWatch_ = 0;
    guint idleWatch_ = 0;
    guint activeWatch_ = 0;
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
    auto watch = std::make_unique<MutterIdleWatch>(bus, timeoutMs, listener);
    if (!watch->Start(whyNot)) return nullptr;
    return watch;
}

}  // namespace nuvo::idle
