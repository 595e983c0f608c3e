/*
 * Wraps a window that another client owns, reached through an X connection opened here. The
 * constructor selects structure events, reads the window's size and makes a frame presenter. It
 * then reads the screenshot pixmap once into a bitmap kept at the pixmap's own size. Afterwards
 * TakeEvents keeps width_, height_ and destroyed_ current. DrawPicture scales the stored
 * screenshot to any size asked for, and Present stops drawing once the window is destroyed.
 */
#include "platform/qt/module_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>

#include "platform/qt/area_average.h"
#include "platform/x11/screen_capture.h"

namespace nuvo::qt {
namespace {

// The id is printed in the "0x…" hex form; 32 bytes hold any unsigned long this way, with its
// prefix and the closing null.
std::string WindowName(unsigned long window) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", window);
    return text;
}

}  // namespace

ModuleWindow::ModuleWindow(unsigned long window) : window_(window) {
    connection_ = x11::OpenConnection();
    if (!connection_) throw ModuleWindowError("cannot open the X display");
    display_ = connection_.get();
    // Errors on our connection are about a window that another client owns and may
    // destroy at any moment: they are expected, and the DestroyNotify that follows ends us
    // quietly.
    windowErrors_.emplace(display_);

    // Selected before the size is read, so no change of size can fall in between. Not
    // ButtonPress: the daemon has taken that, and a second client asking for it fails.
    XSelectInput(display_, window_, StructureNotifyMask);
    XWindowAttributes attributes{};
    // A zero status is taken to mean the window cannot be read, so the module cannot use it.
    if (!XGetWindowAttributes(display_, window_, &attributes)) {
        throw ModuleWindowError("there is no window " + WindowName(window_) + " on the display");
    }
    width_ = attributes.width;
    height_ = attributes.height;
    // The events of this connection are ours alone, so frames can go through shared memory.
    presenter_.emplace(display_, window_, true);
    ReadScreenshot();
}

ModuleWindow::~ModuleWindow() = default;

void ModuleWindow::ReadScreenshot() {
    const Atom property = XInternAtom(display_, "_SCREENSAVER_SCREENSHOT", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    Pixmap pixmap = None;
    // Asks for one 32-bit item of type PIXMAP, from offset 0, without deleting the property.
    if (XGetWindowProperty(display_, window_, property, 0, 1, False, XA_PIXMAP, &type, &format,
                           &items, &after, &data) == Success) {
        if (type == XA_PIXMAP && format == 32 && items == 1) {
            // Xlib returns format-32 data as an array of long, so the item is read as an unsigned
            // long.
            pixmap = static_cast<Pixmap>(*reinterpret_cast<unsigned long*>(data));
        }
        // Xlib may hand back data even when the type or count does not match, so it is freed in
        // every case.
        if (data != nullptr) XFree(data);
    }
    if (pixmap == None) {
        missingPictureReason_ = "the window " + WindowName(window_) +
                                " has no _SCREENSAVER_SCREENSHOT, so the picture is black";
        return;
    }
    Window root = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    // Only a pixmap of the default screen's depth is read; any other depth, or a geometry that
    // cannot be read, leaves the picture black.
    if (!XGetGeometry(display_, pixmap, &root, &x, &y, &width, &height, &border, &depth) ||
        depth != static_cast<unsigned int>(DefaultDepth(display_, DefaultScreen(display_)))) {
        missingPictureReason_ = "the screenshot pixmap of the window " + WindowName(window_) +
                                " cannot be read, so the picture is black";
        return;
    }
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    // Kept at the pixmap's size; each DrawPicture scales it again, so a resize of the window needs
    // no new read.
    screenshot_.emplace(w, h, AllocateHeapBitmapMemory(w, h));
    std::fill_n(screenshot_->Pixels(), static_cast<std::size_t>(w) * static_cast<std::size_t>(h), clBlack);
    x11::ReadDrawablePixels(display_, pixmap, w, h, *screenshot_);
}

void ModuleWindow::DrawPicture(TBitmap& dest) const {
    if (screenshot_) {
        // Scales by averaging areas: a 1920×1080 screenshot drawn into a 480×270 preview averages
        // each 4×4 block into one pixel.
        ScaleByAreaAverage(*screenshot_, dest);
    } else {
        for (int y = 0; y < dest.Height(); ++y) std::fill_n(dest.Row(y), dest.Width(), clBlack);
    }
}

std::unique_ptr<BitmapMemory> ModuleWindow::CreateImageMemory(int width, int height) {
    return presenter_->CreateImageMemory(width, height);
}

void ModuleWindow::Present(TRect rect, const TBitmap& bitmap) {
    // After a DestroyNotify, nothing more is drawn into the window.
    if (!destroyed_) presenter_->Present(bitmap, rect);
}

// QtPort's wait watches this descriptor, so events for the window wake the saver between frames.
int ModuleWindow::ConnectionDescriptor() const { return ConnectionNumber(display_); }

ModuleWindow::Change ModuleWindow::TakeEvents() {
    Change change = Change::Unchanged;
    // XPending only counts events that have already arrived, so the loop never blocks. It stops at
    // destruction and leaves any later events unread.
    while (!destroyed_ && XPending(display_) > 0) {
        XEvent event{};
        XNextEvent(display_, &event);
        // ConfigureNotify also reports moves and restacking. Only a size that differs from the
        // stored one counts, so a move that keeps 640×480 leaves the result Unchanged.
        if (event.type == DestroyNotify && event.xdestroywindow.window == window_) {
            destroyed_ = true;
        } else if (event.type == ConfigureNotify && event.xconfigure.window == window_ &&
                   (event.xconfigure.width != width_ || event.xconfigure.height != height_)) {
            width_ = event.xconfigure.width;
            height_ = event.xconfigure.height;
            change = Change::Resized;
        }
    }
    // Destruction outranks a resize taken in the same call. Since destroyed_ is never cleared,
    // every later call reports Destroyed too.
    return destroyed_ ? Change::Destroyed : change;
}

}  // namespace nuvo::qt
