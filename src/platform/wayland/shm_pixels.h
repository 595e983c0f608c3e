// Pixels in the compositor's shared-memory formats, and the turn from an output's device
// orientation to the one the user sees. Pure arithmetic: no Wayland connection needed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "ui/graphics.h"

namespace nuvo::wayland {

// wl_shm formats we read and write: 32 bits a pixel, little-endian.
enum class ShmFormat : std::uint32_t {
    Argb8888 = 0,
    Xrgb8888 = 1,
    Abgr8888 = 0x34324241,  // 'AB24'
    Xbgr8888 = 0x34324258,  // 'XB24'
};

// The format a capture asks for among those offered: the program's own byte order first
// (XRGB, then ARGB), else the red-blue swapped ones; nothing if none of them is offered.
std::optional<ShmFormat> ChooseCaptureFormat(std::span<const std::uint32_t> offered);

// One pixel of that format as the program's 0x00RRGGBB.
TColor ColorFromShm(ShmFormat format, std::uint32_t pixel);

// wl_output.transform values.
enum class OutputTransform : std::uint32_t {
    Normal = 0,
    Rotate90,
    Rotate180,
    Rotate270,
    Flipped,
    Flipped90,
    Flipped180,
    Flipped270,
};

struct PixelSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The size the user sees of an output whose device pixels are `device` (a quarter turn
// swaps width and height).
PixelSize SeenSize(PixelSize device, OutputTransform transform);

// A captured buffer in the output's device orientation.
struct DeviceImage {
    const std::uint8_t* data = nullptr;
    PixelSize size;
    int stride = 0;  // bytes from one row to the next
    ShmFormat format = ShmFormat::Xrgb8888;
    bool yInverted = false;  // rows stored bottom-up
};

// Writes the capture into `dest` as the user sees the output (dest is SeenSize of the
// image); what lies outside either is left alone.
void TurnToSeen(const DeviceImage& image, OutputTransform transform, TBitmap& dest);

}  // namespace nuvo::wayland
