// Our colours to and from pixels whose red, green and blue sit where a display's channel
// masks say (the TrueColor visuals of X11, of any depth).
#pragma once

#include <bit>
#include <cstdint>

#include "ui/graphics.h"

namespace nuvo {

struct ChannelMasks {
    unsigned long red = 0;
    unsigned long green = 0;
    unsigned long blue = 0;
};

// The 8-bit channel scaled into the mask's bits, to the nearest step.
constexpr unsigned long ChannelIntoMask(std::uint32_t channel, unsigned long mask) {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const unsigned long max = mask >> shift;
    return ((channel * max + 127) / 255) << shift;
}

// The mask's bits of the pixel scaled to 8 bits; the largest value is 255.
constexpr std::uint32_t ChannelFromMask(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const unsigned long max = mask >> shift;
    return static_cast<std::uint32_t>(((pixel & mask) >> shift) * 255 / max);
}

constexpr unsigned long PixelFromColor(TColor color, ChannelMasks masks) {
    return ChannelIntoMask((color >> 16) & 0xFF, masks.red) | ChannelIntoMask((color >> 8) & 0xFF, masks.green) |
           ChannelIntoMask(color & 0xFF, masks.blue);
}

constexpr TColor ColorFromPixel(unsigned long pixel, ChannelMasks masks) {
    return ChannelFromMask(pixel, masks.red) << 16 | ChannelFromMask(pixel, masks.green) << 8 |
           ChannelFromMask(pixel, masks.blue);
}

}  // namespace nuvo
