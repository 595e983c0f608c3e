// An 8-bit colour channel in and out of a TrueColor visual's channel mask (0xF800 is the
// red of a 16-bit screen, 0xFF0000 that of a 24-bit one), at full range both ways.
#pragma once

#include <bit>
#include <cstdint>

namespace nuvo::x11 {

inline std::uint32_t ChannelFromMask(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const unsigned long max = mask >> shift;
    return static_cast<std::uint32_t>(((pixel & mask) >> shift) * 255 / max);
}

inline unsigned long ChannelToMask(std::uint32_t channel, unsigned long mask) {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const unsigned long max = mask >> shift;
    return ((channel * max + 127) / 255) << shift;
}

}  // namespace nuvo::x11
