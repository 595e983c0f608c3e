// Colour channels in and out of the channel masks of X11 TrueColor visuals.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/x11/colour_masks.h"

namespace nuvo::x11 {
namespace {

struct MaskCase {
    const char* name;
    unsigned long mask;
    std::uint32_t channel;
    unsigned long placed;   // the channel in the mask's bits
    std::uint32_t readBack; // those bits as an 8-bit channel again
};

const MaskCase kMaskCases[] = {
    {"Red888KeepsTheValue", 0xFF0000, 0x12, 0x120000, 0x12},
    {"Red565Full", 0xF800, 0xFF, 0xF800, 0xFF},
    {"Red565Zero", 0xF800, 0x00, 0x0000, 0x00},
    {"Red565HalfToTheNearestStep", 0xF800, 0x80, 0x8000, 0x83},
    {"Green565HalfToTheNearestStep", 0x07E0, 0x80, 0x0400, 0x81},
    {"Blue555AtTheTop", 0x7C00, 0xFF, 0x7C00, 0xFF},
    {"NoMask", 0, 0xFF, 0, 0},
};

class ColourMasksTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(ColourMasksTest, PlacesTheChannelInItsMaskAndReadsItBackAtFullRange) {
    const MaskCase& c = GetParam();
    EXPECT_EQ(ChannelToMask(c.channel, c.mask), c.placed);
    EXPECT_EQ(ChannelFromMask(c.placed, c.mask), c.readBack);
    // The other channels' bits of the pixel do not leak in.
    EXPECT_EQ(ChannelFromMask(c.placed | (0xFFFFFFul & ~c.mask), c.mask), c.readBack);
}

INSTANTIATE_TEST_SUITE_P(Masks, ColourMasksTest, ::testing::ValuesIn(kMaskCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace nuvo::x11
