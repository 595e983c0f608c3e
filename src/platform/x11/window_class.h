// Windows found by their WM_CLASS class name: how instances of the program find each
// other on one X display.
#pragma once

#include <string_view>

struct _XDisplay;

namespace nuvo::x11 {

// True if a direct child of the root, or the client inside one (the descendant with
// WM_STATE, under a reparenting window manager), has this WM_CLASS class name.
bool WindowOfClassExists(_XDisplay* display, std::string_view className);

// Sets WM_CLASS of one of our windows and waits until the server has it, so that it is
// there before the window is mapped, whichever connection maps it.
void SetWindowClass(_XDisplay* display, unsigned long window, std::string_view instanceName,
                    std::string_view className);

}  // namespace nuvo::x11
