/*
 * Runs the idle starter. An IdleStarter owns a GLib main loop and sources for SIGTERM, SIGINT and
 * SIGHUP. RunIdleStart makes it the listener of the first idle watch that can be had (Wayland,
 * else mutter), and each idle report spawns this program as "nuvo_k48 /s" while no saver is
 * running. Ending, from a signal or a lost watch, records the status and sends the running saver
 * SIGTERM. It escalates to SIGKILL after a grace period and quits the loop only once the child has
 * been reaped.
 */
#include "platform/idle/idle_start.h"

#include <glib-unix.h>
#include <glib.h>
#include <signal.h>

#include <cstdio>
#include <memory>

#include "platform/idle/idle_options.h"
#include "platform/idle/idle_watch.h"

namespace nuvo::idle {
namespace {

// A saver that ignores SIGTERM is killed after this long, so a signal always ends us.
constexpr unsigned kSaverGraceSeconds = 5;

class IdleStarter : public IdleListener {
public:
    explicit IdleStarter(std::string saverExecutable)
        : saverExecutable_(std::move(saverExecutable)), loop_(g_main_loop_new(nullptr, FALSE)) {
        // signalCount_ counts only the sources actually added, so the destructor removes exactly
        // those.
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
            signalSources_[signalCount_++] = g_unix_signal_add(signal, &IdleStarter::OnSignal, this);
        }
    }
    ~IdleStarter() {
        for (unsigned i = 0; i < signalCount_; ++i) g_source_remove(signalSources_[i]);
        if (graceSource_ != 0) g_source_remove(graceSource_);
        g_main_loop_unref(loop_);
    }
    IdleStarter(const IdleStarter&) = delete;
    IdleStarter& operator=(const IdleStarter&) = delete;

    int Run() {
        g_main_loop_run(loop_);
        return status_;
    }

    void UserIdle() override {
        // The watch reports idle again only after input, so a saver that has ended is not
        // started again before the user has come back and gone idle once more.
        if (saver_ == 0 && !ending_) StartSaver();
    }
    void WatchLost(const std::string& why) override {
        std::fprintf(stderr, "nuvo_k48: %s\n", why.c_str());
        End(1);
    }

private:
    void StartSaver() {
        // The file first, then the saver's own argv: "nuvo_k48 /s", as ps should show it.
        gchar* argv[] = {const_cast<gchar*>(saverExecutable_.c_str()), const_cast<gchar*>("nuvo_k48"),
                         const_cast<gchar*>("/s"), nullptr};
        GError* error = nullptr;
        GPid child = 0;
        if (!g_spawn_async(nullptr, argv, nullptr,
                           static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_FILE_AND_ARGV_ZERO),
                           nullptr, nullptr, &child, &error)) {
            std::fprintf(stderr, "nuvo_k48: cannot start the saver %s: %s\n", saverExecutable_.c_str(),
                         error->message);
            g_error_free(error);
            return;
        }
        saver_ = child;
        g_child_watch_add(child, &IdleStarter::OnSaverEnded, this);
    }

    // Ends the loop with `status` once no saver of ours runs any more.
    void End(int status) {
        // Only the first call sets the status, so a signal that comes after a lost watch keeps
        // status 1.
        if (!ending_) status_ = status;
        ending_ = true;
        if (saver_ == 0) {
            g_main_loop_quit(loop_);
            return;
        }
        kill(saver_, SIGTERM);
        // A repeated End, such as a second SIGTERM, sends SIGTERM again but starts no second grace
        // timer.
        if (graceSource_ == 0) graceSource_ = g_timeout_add_seconds(kSaverGraceSeconds, &IdleStarter::OnGraceOver, this);
    }

    static gboolean OnSignal(gpointer self) {
        static_cast<IdleStarter*>(self)->End(0);
        return G_SOURCE_CONTINUE;
    }
    static void OnSaverEnded(GPid child, gint, gpointer data) {
        auto* self = static_cast<IdleStarter*>(data);
        // Because the saver was spawned with G_SPAWN_DO_NOT_REAP_CHILD, it is reaped here.
        // Clearing saver_ lets UserIdle start a new saver and lets a pending End stop waiting.
        g_spawn_close_pid(child);
        self->saver_ = 0;
        if (self->ending_) g_main_loop_quit(self->loop_);
    }
    static gboolean OnGraceOver(gpointer data) {
        auto* self = static_cast<IdleStarter*>(data);
        if (self->saver_ != 0) kill(self->saver_, SIGKILL);
        self->graceSource_ = 0;
        return G_SOURCE_REMOVE;
    }

    std::string saverExecutable_;
    GMainLoop* loop_;
    guint signalSources_[3] = {};
    unsigned signalCount_ = 0;
    GPid saver_ = 0;
    guint graceSource_ = 0;
    bool ending_ = false;
    int status_ = 0;
};

}  // namespace

int RunIdleStart(unsigned seconds, const std::string& saverExecutable) {
    IdleStarter starter(saverExecutable);
    // This fits in 32 bits when seconds is at most kMaxIdleSeconds, as ParseIdleOptions ensures:
    // 4294967 s gives 4294967000 ms.
    const unsigned timeoutMs = seconds * 1000u;
    std::string waylandWhyNot;
    std::string mutterWhyNot;
    // watch is declared after starter, so it is destroyed first, while the listener it calls still
    // exists.
    std::unique_ptr<IdleWatch> watch = WatchWaylandIdle(timeoutMs, starter, waylandWhyNot);
    if (!watch) watch = WatchMutterIdle(timeoutMs, starter, mutterWhyNot);
    if (!watch) {
        std::fprintf(stderr,
                     "nuvo_k48: --idle needs a Wayland compositor with an idle protocol or GNOME's "
                     "idle monitor (%s; %s); on X11 use xautolock\n",
                     waylandWhyNot.c_str(), mutterWhyNot.c_str());
        return 1;
    }
    return starter.Run();
}

int RunIdleCommandLine(const std::vector<std::string>& arguments) {
    const IdleOptions options = ParseIdleOptions(arguments);
    if (!options.seconds) {
        std::fprintf(stderr, "nuvo_k48: %s\n", options.error.c_str());
        return 1;
    }
    // /proc/self/exe names the running executable on Linux, so the saver is this same program.
    return RunIdleStart(*options.seconds, "/proc/self/exe");
}

}  // namespace nuvo::idle
