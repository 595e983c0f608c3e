#include "platform/x11/screen_capture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/x11/colour_masks.h"
#include "platform/x11/x_connection.h"

namespace nuvo::x11 {
namespace {

// Rows of a captured image into `dest` from row `top` on, in our pixel format.
void CopyImageRows(XImage& image, TBitmap& dest, int top) {
    const bool plainRgb32 = image.bits_per_pixel == 32 && image.byte_order == LSBFirst &&
                            image.red_mask == 0xFF0000 && image.green_mask == 0xFF00 && image.blue_mask == 0xFF;
    if (plainRgb32) {
        // The usual 24-bit TrueColor screen: rows in our own pixel format.
        for (int y = 0; y < image.height; ++y) {
            const auto* source =
                reinterpret_cast<const std::uint32_t*>(image.data + static_cast<std::ptrdiff_t>(y) * image.bytes_per_line);
            std::uint32_t* row = dest.Row(top + y);
            for (int x = 0; x < image.width; ++x) row[x] = source[x] & 0xFFFFFF;
        }
        return;
    }
    // Any other TrueColor layout: channel positions from the visual's masks.
    for (int y = 0; y < image.height; ++y) {
        std::uint32_t* row = dest.Row(top + y);
        for (int x = 0; x < image.width; ++x) {
            const unsigned long pixel = XGetPixel(&image, x, y);
            row[x] = (ChannelFromMask(pixel, image.red_mask) << 16) | (ChannelFromMask(pixel, image.green_mask) << 8) |
                     ChannelFromMask(pixel, image.blue_mask);
        }
    }
}

}  // namespace

void ReadDrawablePixels(Display* display, unsigned long drawable, int width, int height, TBitmap& dest) {
    width = std::min(width, dest.Width());
    height = std::min(height, dest.Height());
    if (width <= 0 || height <= 0) return;
    // A pixmap has no visual, so its image comes without channel masks: its pixels are in
    // the layout of the screen's default visual.
    const Visual* screenVisual = DefaultVisual(display, DefaultScreen(display));

    // In bands of about 1 MB: Xlib's buffer for a band is soon memory the process has
    // touched before, where one image of the whole screen would be as many fresh pages as
    // the screen has, each a page fault.
    const int bandRows = std::max(1, (1 << 18) / width);
    XErrorTrap failedRead(display);
    for (int top = 0; top < height; top += bandRows) {
        const int rows = std::min(bandRows, height - top);
        XImage* image = XGetImage(display, drawable, 0, top, static_cast<unsigned>(width), static_cast<unsigned>(rows),
                                  AllPlanes, ZPixmap);
        if (image == nullptr) return;
        if (image->red_mask == 0 && image->green_mask == 0 && image->blue_mask == 0) {
            image->red_mask = screenVisual->red_mask;
            image->green_mask = screenVisual->green_mask;
            image->blue_mask = screenVisual->blue_mask;
        }
        CopyImageRows(*image, dest, top);
        XDestroyImage(image);
    }
}

TRect RootSize(Display* display) {
    Window root = 0;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, border = 0, depth = 0;
    if (!XGetGeometry(display, DefaultRootWindow(display), &root, &x, &y, &w, &h, &border, &depth)) return {};
    return {0, 0, static_cast<int>(w), static_cast<int>(h)};
}

}  // namespace nuvo::x11
