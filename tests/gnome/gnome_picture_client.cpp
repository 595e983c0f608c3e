// A known picture on a GNOME Wayland desktop: one fullscreen window per output showing the
// part of headless::PatternPicture of the whole desktop that the output covers, with the
// pointer hidden over it. Runs until it is killed.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "xdg-shell-client-protocol.h"

namespace {

// Declared ahead so Client can own its outputs.
struct Output;

// The globals bound from the registry, held in main for the whole run and handed to the registry
// and seat listeners.
struct Client {
    wl_display* display = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* shell = nullptr;
    wl_seat* seat = nullptr;
    // Requested only when the seat reports a pointer, and used only to hide the cursor.
    wl_pointer* pointer = nullptr;
    // Each Output is heap-held so the address given to its listeners stays fixed as the vector
    // grows.
    std::vector<std::unique_ptr<Output>> outputs;
};

// One window per wl_output: the output's place on the desktop, the surface objects showing on it,
// and the size the compositor gave.
struct Output {
    Client* client = nullptr;
    wl_output* output = nullptr;
    // The output's position in the compositor's global space, from the geometry event; it offsets
    // this output's part of the pattern.
    int x = 0;
    int y = 0;
    wl_surface* surface = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    // Zero until a toplevel configure gives a size.
    int width = 0;
    int height = 0;
};

// Prints the reason and ends the process at once with status 1.
void Fail(const char* what) {
    std::fprintf(stderr, "gnome_picture_client: %s\n", what);
    std::_Exit(1);
}

// Builds an XRGB8888 buffer the size of the output in a memfd, fills it with the pattern and shows
// it on the output's surface.
void Draw(Output& output) {
    // Four bytes a pixel: a 640×480 output gives a stride of 2560 and 1,228,800 bytes.
    const int stride = output.width * 4;
    const std::size_t size = static_cast<std::size_t>(stride) * output.height;
    const int fd = memfd_create("picture", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) Fail("no shared memory");
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) Fail("cannot map shared memory");
    // Each pixel holds the global x + 1 in bits 12 to 23 and the global y in bits 0 to 11, each
    // wrapping at 4096. Pixel (0, 0) of an output at x = 640, y = 0 holds 641 << 12.
    auto* pixels = static_cast<std::uint32_t*>(memory);
    // headless::PatternPicture at the output's place on the desktop.
    for (int y = 0; y < output.height; ++y)
        for (int x = 0; x < output.width; ++x)
            pixels[y * output.width + x] = (static_cast<std::uint32_t>(output.x + x + 1) & 0xFFF) << 12 |
                                           (static_cast<std::uint32_t>(output.y + y) & 0xFFF);
    // The mapping was needed only for filling; the compositor reads the pixels through the file
    // descriptor given to the pool.
    munmap(memory, size);
    // Once the buffer exists, the pool can be destroyed and the descriptor closed, and the buffer
    // stays usable.
    wl_shm_pool* pool = wl_shm_create_pool(output.client->shm, fd, static_cast<std::int32_t>(size));
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, output.width, output.height, stride,
                                                  WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_surface_attach(output.surface, buffer, 0, 0);
    wl_surface_damage(output.surface, 0, 0, output.width, output.height);
    wl_surface_commit(output.surface);
}

// The configure must be acknowledged before the next commit. With a size from the toplevel the
// window is drawn; with zero width or height only the acknowledgement is committed, since no
// buffer can be made.
const xdg_surface_listener kSurfaceListener = {
    .configure = [](void* data, xdg_surface* surface, std::uint32_t serial) {
        auto& output = *static_cast<Output*>(data);
        xdg_surface_ack_configure(surface, serial);
        if (output.width > 0 && output.height > 0) {
            Draw(output);
        } else {
            wl_surface_commit(output.surface);
        }
    }};

// Arrives before the xdg_surface configure of the same sequence and stores the size that handler
// draws at.
const xdg_toplevel_listener kToplevelListener = {
    .configure = [](void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*) {
        auto& output = *static_cast<Output*>(data);
        output.width = width;
        output.height = height;
    },
    .close = [](void*, xdg_toplevel*) {},
    .configure_bounds = [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},
    .wm_capabilities = [](void*, xdg_toplevel*, wl_array*) {}};

// Only the geometry event is used, for the output's position.
const wl_output_listener kOutputListener = {
    .geometry = [](void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t,
                   std::int32_t, const char*, const char*, std::int32_t) {
        auto& output = *static_cast<Output*>(data);
        output.x = x;
        output.y = y;
    },
    .mode = [](void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {},
    .done = [](void*, wl_output*) {},
    .scale = [](void*, wl_output*, std::int32_t) {},
    .name = [](void*, wl_output*, const char*) {},
    .description = [](void*, wl_output*, const char*) {}};

// Setting a null cursor with the enter serial hides the pointer while it is over these windows.
const wl_pointer_listener kPointerListener = {
    .enter = [](void*, wl_pointer* pointer, std::uint32_t serial, wl_surface*, wl_fixed_t, wl_fixed_t) {
        wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
    },
    .leave = [](void*, wl_pointer*, std::uint32_t, wl_surface*) {},
    .motion = [](void*, wl_pointer*, std::uint32_t, wl_fixed_t, wl_fixed_t) {},
    .button = [](void*, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {},
    .axis = [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
    .frame = [](void*, wl_pointer*) {},
    .axis_source = [](void*, wl_pointer*, std::uint32_t) {},
    .axis_stop = [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
    .axis_discrete = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
    .axis_value120 = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {}};

// Capabilities can be sent more than once, so the pointer is requested only the first time.
const wl_seat_listener kSeatListener = {
    .capabilities = [](void* data, wl_seat* seat, std::uint32_t capabilities) {
        auto& client = *static_cast<Client*>(data);
        if ((capabilities & WL_SEAT_CAPABILITY_POINTER) && !client.pointer) {
            client.pointer = wl_seat_get_pointer(seat);
            wl_pointer_add_listener(client.pointer, &kPointerListener, &client);
        }
    },
    .name = [](void*, wl_seat*, const char*) {}};

// Answers the compositor's liveness pings.
const xdg_wm_base_listener kShellListener = {
    .ping = [](void*, xdg_wm_base* shell, std::uint32_t serial) { xdg_wm_base_pong(shell, serial); }};

// Binds each needed global at the lower of the offered version and the most this client uses; a
// compositor offering wl_compositor version 6 is bound at 4. Each wl_output gets its own Output.
const wl_registry_listener kRegistryListener = {
    .global = [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                 std::uint32_t version) {
        auto& client = *static_cast<Client*>(data);
        const auto bind = [&](const wl_interface* kind, std::uint32_t most) {
            return wl_registry_bind(registry, name, kind, version < most ? version : most);
        };
        if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
            client.compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
        } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
            client.shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
        } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
            client.shell = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 1));
            xdg_wm_base_add_listener(client.shell, &kShellListener, nullptr);
        } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !client.seat) {
            client.seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
            wl_seat_add_listener(client.seat, &kSeatListener, &client);
        } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
            auto output = std::make_unique<Output>();
            output->client = &client;
            output->output = static_cast<wl_output*>(bind(&wl_output_interface, 2));
            wl_output_add_listener(output->output, &kOutputListener, output.get());
            client.outputs.push_back(std::move(output));
        }
    },
    .global_remove = [](void*, wl_registry*, std::uint32_t) {}};

}  // namespace

int main() {
    Client client;
    client.display = wl_display_connect(nullptr);
    if (!client.display) Fail("cannot connect to the Wayland display");
    wl_registry* registry = wl_display_get_registry(client.display);
    wl_registry_add_listener(registry, &kRegistryListener, &client);
    // The first roundtrip brings the globals. The second brings the first events of the newly
    // bound objects, among them each output's geometry, so positions are known before drawing.
    wl_display_roundtrip(client.display);
    wl_display_roundtrip(client.display);
    if (!client.compositor || !client.shm || !client.shell || client.outputs.empty())
        Fail("the compositor lacks wl_compositor, wl_shm, xdg_wm_base or an output");
    // One fullscreen toplevel is made on each output.
    for (auto& output : client.outputs) {
        output->surface = wl_compositor_create_surface(client.compositor);
        output->xdgSurface = xdg_wm_base_get_xdg_surface(client.shell, output->surface);
        xdg_surface_add_listener(output->xdgSurface, &kSurfaceListener, output.get());
        output->toplevel = xdg_surface_get_toplevel(output->xdgSurface);
        xdg_toplevel_add_listener(output->toplevel, &kToplevelListener, output.get());
        xdg_toplevel_set_title(output->toplevel, "nuvo_k48 test picture");
        xdg_toplevel_set_fullscreen(output->toplevel, output->output);
        // Committing with no buffer asks the compositor for the first configure, which leads to
        // the drawing.
        wl_surface_commit(output->surface);
    }
    // Handles events until the connection fails, so the pictures stay up until the process is
    // killed.
    while (wl_display_dispatch(client.display) != -1) {
    }
    return 0;
}
