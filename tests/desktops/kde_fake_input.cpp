// The tests' input on KWin: a client of org_kde_kwin_fake_input that sends the actions of
// its command line, in order:
//   key CODE       presses and releases an evdev key code (42 is the left Shift)
//   press CODE     presses a key and holds it
//   release CODE   releases a held key
//   move DX DY     moves the pointer by this many pixels
//   click          presses and releases the left button
//   pause MS       waits this long (the compositor has handled everything sent before)
// KWin makes its fake devices with their first event, so every run starts with a Tab and a
// move of zero distance. A client with the keyboard focus may still receive that Tab: it is
// the key the saver ignores (a lone Shift would end it).
#include <linux/input-event-codes.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fake-input-client-protocol.h"

namespace {

org_kde_kwin_fake_input* fakeInput = nullptr;

void OnGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4) {
        fakeInput = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
    }
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener{&OnGlobal, &OnGlobalRemove};

void Press(uint32_t code) { org_kde_kwin_fake_input_keyboard_key(fakeInput, code, WL_KEYBOARD_KEY_STATE_PRESSED); }
void Release(uint32_t code) { org_kde_kwin_fake_input_keyboard_key(fakeInput, code, WL_KEYBOARD_KEY_STATE_RELEASED); }

void Key(uint32_t code) {
    Press(code);
    Release(code);
}

bool Number(const char* text, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return *text != '\0' && *end == '\0';
}

}  // namespace

int main(int argc, char* argv[]) {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "kde_fake_input: no Wayland compositor\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, nullptr);
    wl_display_roundtrip(display);
    if (!fakeInput) {
        std::fprintf(stderr, "kde_fake_input: the compositor offers no org_kde_kwin_fake_input 4\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fakeInput, "nuvo_k48 tests", "end-to-end tests");
    Key(KEY_TAB);
    org_kde_kwin_fake_input_pointer_motion(fakeInput, 0, 0);
    wl_display_roundtrip(display);

    for (int i = 1; i < argc; ++i) {
        const std::string action = argv[i];
        long a = 0;
        long b = 0;
        if (action == "key" && i + 1 < argc && Number(argv[i + 1], a)) {
            Key(static_cast<uint32_t>(a));
            i += 1;
        } else if (action == "press" && i + 1 < argc && Number(argv[i + 1], a)) {
            Press(static_cast<uint32_t>(a));
            i += 1;
        } else if (action == "release" && i + 1 < argc && Number(argv[i + 1], a)) {
            Release(static_cast<uint32_t>(a));
            i += 1;
        } else if (action == "move" && i + 2 < argc && Number(argv[i + 1], a) && Number(argv[i + 2], b)) {
            org_kde_kwin_fake_input_pointer_motion(fakeInput, wl_fixed_from_int(static_cast<int>(a)),
                                                   wl_fixed_from_int(static_cast<int>(b)));
            i += 2;
        } else if (action == "click") {
            org_kde_kwin_fake_input_button(fakeInput, BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
            org_kde_kwin_fake_input_button(fakeInput, BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
        } else if (action == "pause" && i + 1 < argc && Number(argv[i + 1], a) && a >= 0) {
            wl_display_roundtrip(display);
            usleep(static_cast<useconds_t>(a) * 1000);
            i += 1;
        } else {
            std::fprintf(stderr, "kde_fake_input: cannot do \"%s\"\n", argv[i]);
            return 2;
        }
    }
    const int status = wl_display_roundtrip(display) < 0 ? 1 : 0;
    org_kde_kwin_fake_input_destroy(fakeInput);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return status;
}
