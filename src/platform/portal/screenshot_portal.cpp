/*
 * Talks to the desktop portal over a private session-bus connection to take one screenshot and to
 * read GNOME's stored permission for it. Each request opens its own PrivateBus. RequestScreenshot
 * subscribes to the request's Response signal before calling Screenshot, then iterates the bus's
 * context until OnResponse fills a RequestAnswer or OnTimeout fires. CaptureOutputs checks
 * permission first on GNOME Wayland, reads and cuts the PNG, and on any failure returns black
 * pictures with the reason.
 */
#include "platform/portal/screenshot_portal.h"

#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

namespace nuvo::portal {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kStoreName = "org.freedesktop.impl.portal.PermissionStore";
constexpr const char* kStorePath = "/org/freedesktop/impl/portal/PermissionStore";
constexpr const char* kNotFound = "org.freedesktop.portal.Error.NotFound";
// Bounds each synchronous method call; the wait for the Response signal has its own timeout in
// RequestScreenshot.
constexpr int kCallTimeoutMs = 5000;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GVariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
using VariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

// A session bus connection of our own, its signals delivered to a main context of our own
// that only we iterate: waiting on it runs none of the toolkit's events, and the toolkit's
// loop never takes our signals.
class PrivateBus {
public:
    // The context is pushed as thread default before anything subscribes, so signal subscriptions
    // made meanwhile call back in it; Release pops it again, so PrivateBus objects on one thread
    // must end in the reverse order of their creation.
    PrivateBus() : context_(g_main_context_new()) {
        g_main_context_push_thread_default(context_);
        GError* raw = nullptr;
        // raw may be set here or by the connect call below; either way it describes the failure
        // when connection_ stays null.
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
        if (address) {
            connection_ = g_dbus_connection_new_for_address_sync(
                address,
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &raw);
            g_free(address);
        }
        // Release is called by hand because a throwing constructor runs no destructor, and the
        // pushed context must still be popped.
        if (!connection_) {
            ErrorPtr error(raw);
            Release();
            throw PortalError(std::string("no session bus: ") + error->message);
        }
        g_dbus_connection_set_exit_on_close(connection_, FALSE);
    }
    ~PrivateBus() { Release(); }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    GDBusConnection* Connection() const { return connection_; }
    GMainContext* Context() const { return context_; }

    // A method call's reply, or the D-Bus error it failed with.
    VariantPtr Call(const char* destination, const char* path, const char* interface,
                    const char* method, GVariant* arguments, const char* replyType,
                    ErrorPtr& error) {
        GError* raw = nullptr;
        // The call sinks a floating arguments variant, and a reply of another type than replyType
        // fails as an error; the reply is null exactly when raw is set.
        VariantPtr reply(g_dbus_connection_call_sync(
            connection_, destination, path, interface, method, arguments,
            G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
            &raw));
        error.reset(raw);
        return reply;
    }

private:
    void Release() {
        if (connection_) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
            connection_ = nullptr;
        }
        // Popped even when no connection was made, matching the push in the constructor.
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }

    GMainContext* context_;
    GDBusConnection* connection_ = nullptr;
};

// Empty for errors that did not come from the remote side, such as a timeout or a broken
// connection, so those never match kNotFound.
std::string RemoteErrorName(const ErrorPtr& error) {
    gchar* name = g_dbus_error_get_remote_error(error.get());
    std::string result = name ? name : "";
    g_free(name);
    return result;
}

// The answer to one portal request: its response code and results.
struct RequestAnswer {
    // Empty until the first well-typed Response signal arrives; OnResponse ignores any later ones.
    std::optional<guint32> response;
    VariantPtr results;
    bool timedOut = false;
};

void OnResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                GVariant* parameters, gpointer data) {
    auto& answer = *static_cast<RequestAnswer*>(data);
    if (answer.response || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
    guint32 response = 0;
    GVariant* results = nullptr;
    // The @a{sv} form hands over a new reference to the results dictionary, which VariantPtr then
    // owns.
    g_variant_get(parameters, "(u@a{sv})", &response, &results);
    answer.response = response;
    answer.results.reset(results);
}

gboolean OnTimeout(gpointer data) {
    static_cast<RequestAnswer*>(data)->timedOut = true;
    // Fires once; RequestScreenshot still destroys the source in case it never fired.
    return G_SOURCE_REMOVE;
}

// The object path the portal gives a request with this token: the caller's unique name
// without its colon, dots as underscores.
std::string RequestPath(std::string_view uniqueName, std::string_view token) {
    // Example: unique name ":1.42" and token "nuvo_k48_1" give
    // /org/freedesktop/portal/desktop/request/1_42/nuvo_k48_1.
    std::string sender(uniqueName.substr(uniqueName.starts_with(':') ? 1 : 0));
    for (char& c : sender)
        if (c == '.') c = '_';
    return std::string(kPortalPath) + "/request/" + sender + "/" + std::string(token);
}

std::filesystem::path FileOfUri(const char* uri) {
    // A URI that names no local file makes g_filename_from_uri return null.
    gchar* file = g_filename_from_uri(uri, nullptr, nullptr);
    if (!file) throw PortalError(std::string("the screenshot is no local file: ") + uri);
    std::filesystem::path path(file);
    g_free(file);
    return path;
}

}  // namespace

bool PortalAsksPermission(const char* currentDesktop, const char* waylandDisplay) {
    // An unset WAYLAND_DISPLAY and an empty one both count as no Wayland session.
    if (!waylandDisplay || !*waylandDisplay || !currentDesktop) return false;
    // A colon-separated list, for example "ubuntu:GNOME".
    std::string_view rest(currentDesktop);
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        // Each entry is compared whole and case-sensitively, so "gnome" or "GNOME-Flashback" do
        // not count.
        if (rest.substr(0, colon) == "GNOME") return true;
        // The last entry has no colon after it.
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return false;
}

bool PortalAsksPermission() {
    return PortalAsksPermission(std::getenv("XDG_CURRENT_DESKTOP"), std::getenv("WAYLAND_DISPLAY"));
}

bool ScreenshotPermissionGranted() {
    PrivateBus bus;
    ErrorPtr error;
    VariantPtr reply = bus.Call(kStoreName, kStorePath, kStoreName, "Lookup",
                                g_variant_new("(ss)", "screenshot", "screenshot"),
                                "(a{sas}v)", error);
    if (!reply) {
        // NotFound means the table or entry was never written, which counts as not granted rather
        // than as a failure.
        if (RemoteErrorName(error) == kNotFound) return false;
        throw PortalError(std::string("cannot ask the portal's permission store: ") +
                          error->message);
    }
    // Child 0 of the (a{sas}v) reply maps each app id to its answers.
    VariantPtr permissions(g_variant_get_child_value(reply.get(), 0));
    const gchar** answers = nullptr;
    // With "^a&s" the strings point into the variant, so only the array itself is freed; no entry
    // for the id means nothing was granted.
    if (!g_variant_lookup(permissions.get(), "", "^a&s", &answers)) return false;
    bool granted = false;
    for (const gchar** answer = answers; *answer; ++answer)
        granted = granted || std::string_view(*answer) == "yes";
    g_free(answers);
    return granted;
}

ScreenshotFile::~ScreenshotFile() {
    std::error_code ignored;
    // The error_code overload keeps a missing or undeletable file from throwing inside a
    // destructor.
    std::filesystem::remove(path_, ignored);
}

ScreenshotFile RequestScreenshot(std::chrono::milliseconds timeout) {
    PrivateBus bus;
    // Subscribe before calling, on the path the portal will give the request, so that an
    // answer that comes at once is not missed.
    static unsigned requests = 0;
    // The counter gives each request in this process a distinct token, and so a distinct request
    // path.
    const std::string token = "nuvo_k48_" + std::to_string(++requests);
    std::string path = RequestPath(g_dbus_connection_get_unique_name(bus.Connection()), token);
    RequestAnswer answer;
    auto subscribe = [&](const std::string& requestPath) {
        return g_dbus_connection_signal_subscribe(
            bus.Connection(), kPortalName, "org.freedesktop.portal.Request", "Response",
            requestPath.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnResponse, &answer, nullptr);
    };
    guint subscription = subscribe(path);

    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    // Not interactive: the whole screen is taken, with no dialog for choosing an area.
    g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(FALSE));
    g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(FALSE));
    ErrorPtr error;
    VariantPtr reply = bus.Call(kPortalName, kPortalPath, "org.freedesktop.portal.Screenshot",
                                "Screenshot", g_variant_new("(sa{sv})", "", &options), "(o)", error);
    if (!reply) {
        g_dbus_connection_signal_unsubscribe(bus.Connection(), subscription);
        throw PortalError(std::string("the desktop portal took no screenshot: ") + error->message);
    }
    const gchar* handle = nullptr;
    g_variant_get(reply.get(), "(&o)", &handle);
    // The subscription is moved to the path the call returned, where the Response is sent.
    if (path != handle) {  // a portal older than handle tokens
        g_dbus_connection_signal_unsubscribe(bus.Connection(), subscription);
        path = handle;
        subscription = subscribe(path);
    }

    // The timer runs on the private context, so the loop below wakes for either the Response or
    // the deadline, and no toolkit event runs meanwhile.
    GSource* timer = g_timeout_source_new(static_cast<guint>(timeout.count()));
    g_source_set_callback(timer, OnTimeout, &answer, nullptr);
    g_source_attach(timer, bus.Context());
    while (!answer.response && !answer.timedOut) g_main_context_iteration(bus.Context(), TRUE);
    // The timer is destroyed whether it fired or not and the subscription dropped before any
    // result is read, so neither callback can reach answer after this function returns.
    g_source_destroy(timer);
    g_source_unref(timer);
    g_dbus_connection_signal_unsubscribe(bus.Connection(), subscription);

    if (!answer.response) {
        // Withdraw the request, so that no file appears once we have stopped waiting.
        ErrorPtr ignored;
        // Any error from Close is ignored; the timeout is what gets reported.
        bus.Call(kPortalName, path.c_str(), "org.freedesktop.portal.Request", "Close", nullptr,
                 "()", ignored);
        // Example: a 5000 ms timeout reads "within 5 s"; integer division drops any fraction of a
        // second.
        throw PortalError("the desktop portal gave no screenshot within " +
                          std::to_string(timeout.count() / 1000) + " s");
    }
    // Response 1 means the user cancelled; any other nonzero code is reported as a refusal.
    if (*answer.response != 0)
        throw PortalError(*answer.response == 1 ? "the desktop portal's screenshot was cancelled"
                                                : "the desktop portal refused the screenshot");
    const gchar* uri = nullptr;
    // The &s form borrows the string from results, which answer keeps alive until the path has
    // been taken from it.
    if (!g_variant_lookup(answer.results.get(), "uri", "&s", &uri))
        throw PortalError("the desktop portal's answer names no file");
    return ScreenshotFile(FileOfUri(uri));
}

OutputPictures CaptureOutputs(const std::vector<OutputArea>& outputs) {
    OutputPictures result;
    try {
        // Checked first so that on GNOME Wayland no request is made that would bring up a prompt;
        // a store that cannot be asked throws and ends as a failure below.
        if (PortalAsksPermission() && !ScreenshotPermissionGranted())
            throw PortalError(
                "GNOME has not yet allowed nuvo_k48 to read the screen; open the settings once "
                "(nuvo_k48 /c), press OK and allow it");
        // file lives until this block is left, so the PNG is deleted after it is read and cut, and
        // also when ReadPng throws.
        const ScreenshotFile file = RequestScreenshot(kSaverPortalTimeout);
        const Picture desktop = ReadPng(file.Path());
        for (const OutputArea& output : outputs) result.pictures.push_back(CutOutput(desktop, output));
        return result;
    } catch (const std::exception& error) {
        result.failure = error.what();
    }
    // Pictures cut before the failure are dropped, so the result is all black, one picture per
    // output.
    result.pictures.clear();
    // Cutting from an empty picture gives each output a black picture of its device size.
    for (const OutputArea& output : outputs) result.pictures.push_back(CutOutput(Picture{}, output));
    return result;
}

void AskForScreenshotPermission() {
    try {
        // The returned file is a temporary and is deleted at once; only the answer the portal
        // stores matters.
        RequestScreenshot(kPromptTimeout);
    } catch (const PortalError& error) {
        std::fprintf(stderr, "nuvo_k48: %s\n", error.what());
    }
}

}  // namespace nuvo::portal
