// The pixels of the X screen, in the program's 0x00RRGGBB format, from any TrueColor
// visual (24-bit, 16-bit…).
#pragma once

#include "ui/graphics.h"

struct _XDisplay;

namespace nuvo::x11 {

// Copies width x height pixels of a window or a pixmap of the screen's depth, from (0, 0),
// into dest at (0, 0), as far as dest reaches; what cannot be read is left as it is.
void ReadDrawablePixels(_XDisplay* display, unsigned long drawable, int width, int height, TBitmap& dest);

// The root window's size, 0 x 0 if the server does not say.
TRect RootSize(_XDisplay* display);

}  // namespace nuvo::x11
