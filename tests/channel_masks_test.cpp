// Colours to and from the pixels of displays that place channels by masks.
#include <gtest/gtest.h>

#include <string>

#include "ui/channel_masks.h"

namespace nuvo {
namespace {

constexpr ChannelMasks kRgb888{0xFF0000, 0x00FF00, 0x0000FF};
constexpr ChannelMasks kRgb565{0xF800, 0x07E0, 0x001F};
constexpr ChannelMasks kBgr555{0x001F, 0x03E0, 0x7C00};

struct MaskCase {
    const char* name;
    ChannelMasks masks;
    TColor color;
    unsigned long pixel;  // the colour as the display stores it
    TColor readBack;      // that pixel as our colour again
};

const MaskCase kMaskCases[] = {
    {"Rgb888KeepsEveryColour", kRgb888, 0x12AB7F, 0x12AB7F, 0x12AB7F},
    {"Rgb565White", kRgb565, 0xFFFFFF, 0xFFFF, 0xFFFFFF},
    {"Rgb565Black", kRgb565, 0x000000, 0x0000, 0x000000},
    {"Rgb565RedAlone", kRgb565, 0xFF0000, 0xF800, 0xFF0000},
    {"Rgb565GreenAlone", kRgb565, 0x00FF00, 0x07E0, 0x00FF00},
    {"Rgb565GreyToTheNearestStep", kRgb565, 0x808080, 0x8410, 0x838183},
    {"Bgr555BlueAtTheTop", kBgr555, 0x0000FF, 0x7C00, 0x0000FF},
    {"NoMaskForGreen", {0xFF0000, 0, 0x0000FF}, 0x10FF20, 0x100020, 0x100020},
};

class ChannelMasksTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(ChannelMasksTest, PlacesTheChannelsByTheMasksBothWays) {
    const MaskCase& c = GetParam();
    EXPECT_EQ(PixelFromColor(c.color, c.masks), c.pixel);
    EXPECT_EQ(ColorFromPixel(c.pixel, c.masks), c.readBack);
}

INSTANTIATE_TEST_SUITE_P(Masks, ChannelMasksTest, ::testing::ValuesIn(kMaskCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace nuvo
