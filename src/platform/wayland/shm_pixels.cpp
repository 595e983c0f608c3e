/*
 * Converts the compositor's 32-bit shared-memory pixels into the program's 0x00RRGGBB and turns a
 * captured output from its device orientation into the one the user sees. TurnToSeen walks the
 * destination in seen coordinates and maps each point back into the device picture through
 * DevicePointFor. It then corrects for bottom-up storage and converts the pixel with ColorFromShm.
 */
#include "platform/wayland/shm_pixels.h"

#include <algorithm>
#include <cstring>

namespace nuvo::wayland {

std::optional<ShmFormat> ChooseCaptureFormat(std::span<const std::uint32_t> offered) {
    // The order of this list wins, not the compositor's order: an offer of {Abgr8888, Argb8888}
    // gives Argb8888.
    for (ShmFormat wanted : {ShmFormat::Xrgb8888, ShmFormat::Argb8888, ShmFormat::Xbgr8888,
                             ShmFormat::Abgr8888}) {
        if (std::ranges::find(offered, static_cast<std::uint32_t>(wanted)) != offered.end()) {
            return wanted;
        }
    }
    return std::nullopt;
}

TColor ColorFromShm(ShmFormat format, std::uint32_t pixel) {
    switch (format) {
        case ShmFormat::Argb8888:
        // The alpha or padding byte is masked off, so 0xFF112233 becomes 0x112233.
        case ShmFormat::Xrgb8888: return pixel & 0x00FFFFFF;
        case ShmFormat::Abgr8888:
        case ShmFormat::Xbgr8888:
            // Red sits in the low byte, so 0x00112233 (red 0x33) becomes 0x332211.
            return (pixel & 0x0000FF) << 16 | (pixel & 0x00FF00) | (pixel & 0xFF0000) >> 16;
    }
    return clBlack;
}

namespace {

bool QuarterTurn(OutputTransform transform) {
    // The odd values (Rotate90, Rotate270, Flipped90, Flipped270) are the quarter turns.
    return (static_cast<std::uint32_t>(transform) & 1) != 0;
}

// The device pixel shown at (x, y) of the seen picture, which is seen.width wide and
// seen.height high. The device picture is the seen one flipped left to right (for the
// flipped transforms), then turned counter-clockwise by the transform's angle.
TPoint DevicePointFor(OutputTransform transform, int x, int y, PixelSize seen) {
    const int right = seen.width - 1 - x;
    const int bottom = seen.height - 1 - y;
    switch (transform) {
        case OutputTransform::Normal: return {x, y};
        // For example, with a seen picture of 3×2 (so a device picture of 2×3), seen (0,0) has
        // right = 2 and maps to device (0,2).
        case OutputTransform::Rotate90: return {y, right};
        case OutputTransform::Rotate180: return {right, bottom};
        case OutputTransform::Rotate270: return {bottom, x};
        case OutputTransform::Flipped: return {right, y};
        case OutputTransform::Flipped90: return {y, x};
        case OutputTransform::Flipped180: return {x, bottom};
        case OutputTransform::Flipped270: return {bottom, right};
    }
    return {x, y};
}

}  // namespace

PixelSize SeenSize(PixelSize device, OutputTransform transform) {
    return QuarterTurn(transform) ? PixelSize{device.height, device.width} : device;
}

void TurnToSeen(const DeviceImage& image, OutputTransform transform, TBitmap& dest) {
    const PixelSize seen = SeenSize(image.size, transform);
    // Clamping to the smaller of the seen size and dest keeps the writes inside dest and the reads
    // inside the seen picture.
    const int width = std::min(seen.width, dest.Width());
    const int height = std::min(seen.height, dest.Height());
    for (int y = 0; y < height; ++y) {
        std::uint32_t* row = dest.Row(y);
        for (int x = 0; x < width; ++x) {
            const TPoint at = DevicePointFor(transform, x, y, seen);
            // With bottom-up storage, device row 0 of a 1080-row image is read from stored row
            // 1079.
            const int storedRow = image.yInverted ? image.size.height - 1 - at.y : at.y;
            std::uint32_t pixel;
            // memcpy reads the four bytes without needing the address to be aligned for a uint32.
            std::memcpy(&pixel,
                        image.data + static_cast<std::ptrdiff_t>(storedRow) * image.stride +
                            static_cast<std::ptrdiff_t>(at.x) * 4,
                        sizeof pixel);
            row[x] = ColorFromShm(image.format, pixel);
        }
    }
}

}  // namespace nuvo::wayland
