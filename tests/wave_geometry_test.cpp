#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <utility>

#include "saver/wave_geometry.h"

namespace nuvo {
namespace {

TEST(RoundHalfEvenTest, HalvesGoToTheEvenNeighbourAndHugeValuesSaturate) {
    const struct {
        double value;
        std::int32_t rounded;
    } cases[] = {
        {7.5, 8},   {22.5, 22}, {2.5, 2},     {-2.5, -2},  {-3.5, -4}, {0.49999, 0},
        {20.94, 21}, {-0.6, -1}, {1e300, std::numeric_limits<std::int32_t>::max()},
        {-1e300, std::numeric_limits<std::int32_t>::min()},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.value), c.rounded) << c.value;
}

TWaveSettings Settings(std::int32_t level, std::int32_t amplitude, bool vertical) {
    return {.detailLevel = level, .speed = 350, .amplitude = amplitude, .vertical = vertical};
}

TEST(WaveStripsTest, TransverseFirstFrameAt640x480) {
    const StripLayout layout = WaveStrips(640, 480, Settings(1, 10, false), 1.0);
    ASSERT_EQ(layout.count, 96);
    EXPECT_EQ(layout.bandHeight, 6);
    EXPECT_EQ(layout.strips[0], (StripCopy{0, 21, 0}));
    EXPECT_EQ(layout.strips[1], (StripCopy{5, 28, 5}));
    EXPECT_EQ(layout.strips[3], (StripCopy{15, 40, 15}));
}

TEST(WaveStripsTest, LongitudinalIgnoresTheAmplitudeSetting) {
    for (std::int32_t amplitude : {10, 35, 0, -7}) {
        const StripLayout layout = WaveStrips(640, 480, Settings(1, amplitude, true), 1.0);
        EXPECT_EQ(layout.strips[0], (StripCopy{10, 0, 0})) << amplitude;
        EXPECT_EQ(layout.strips[1], (StripCopy{19, 0, 5})) << amplitude;
    }
}

// Each detail level's row of the table and the strips it cuts a 640x480 screen into; a
// level outside the table uses the standard row.
TEST(WaveStripsTest, RowsAndBandHeightsOfEachLevel) {
    struct StripTop {
        int index;
        int destTop;
    };
    const struct {
        const char* name;
        std::int32_t level;
        int stripCount;
        double divisor;
        int bandHeight;
        std::array<StripTop, 3> tops;
    } cases[] = {
        {"fine", 0, 256, 24.0, 3, {{{4, 8}, {12, 22}, {255, 478}}}},
        {"standard", 1, 96, 9.0, 6, {{{1, 5}, {3, 15}, {95, 475}}}},
        {"coarse", 2, 64, 6.0, 9, {{{1, 8}, {3, 22}, {63, 472}}}},
        {"negative", -1, 96, 9.0, 6, {{{1, 5}, {3, 15}, {95, 475}}}},
        {"one past the table", 3, 96, 9.0, 6, {{{1, 5}, {3, 15}, {95, 475}}}},
        {"lowest integer", std::numeric_limits<std::int32_t>::min(), 96, 9.0, 6, {{{1, 5}, {3, 15}, {95, 475}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DetailRowForLevel(c.level).stripCount, c.stripCount);
        EXPECT_EQ(DetailRowForLevel(c.level).divisor, c.divisor);
        const StripLayout layout = WaveStrips(640, 480, Settings(c.level, 10, false), 1.0);
        EXPECT_EQ(layout.count, c.stripCount);
        EXPECT_EQ(layout.bandHeight, c.bandHeight);
        for (const StripTop& top : c.tops) EXPECT_EQ(layout.strips[top.index].destTop, top.destTop) << top.index;
    }
}

// The largest offset over a full period is the amplitude in pixels.
std::int32_t PeakOffset(int width, const TWaveSettings& settings) {
    std::int32_t peak = 0;
    for (int frame = 1; frame <= 40; ++frame) {
        const StripLayout layout = WaveStrips(width, 768, settings, frame);
        for (const StripCopy& strip : layout.Strips()) {
            const std::int32_t offset = settings.vertical ? strip.sourceTop - strip.destTop : strip.destLeft;
            peak = std::max(peak, offset);
        }
    }
    return peak;
}

// The strips are viewed in place, so a view of a layout about to vanish would dangle (as
// `for (strip : WaveStrips(...).Strips())` did here once): only a lasting layout has one.
template <typename Layout>
concept HasStripView = requires(Layout&& layout) { std::forward<Layout>(layout).Strips(); };
static_assert(HasStripView<const StripLayout&>);
static_assert(!HasStripView<StripLayout>);

TEST(WaveStripsTest, AmplitudeInPixelsAt1024Wide) {
    EXPECT_EQ(PeakOffset(1024, Settings(0, 35, false)), 358);
    EXPECT_EQ(PeakOffset(1024, Settings(0, 10, false)), 102);
    EXPECT_EQ(PeakOffset(1024, Settings(0, 10, true)), 51);
}

TEST(WaveStripsTest, NoOffsetForZeroAndAMirroredWaveForNegativeAmplitude) {
    const StripLayout flat = WaveStrips(640, 480, Settings(1, 0, false), 1.0);
    for (const StripCopy& strip : flat.Strips()) EXPECT_EQ(strip.destLeft, 0);
    const StripLayout up = WaveStrips(640, 480, Settings(1, 10, false), 5.0);
    const StripLayout mirrored = WaveStrips(640, 480, Settings(1, -10, false), 5.0);
    for (int i = 0; i < up.count; ++i) EXPECT_EQ(mirrored.strips[i].destLeft, -up.strips[i].destLeft);
}

// An amplitude of the whole integer range on a wide screen is far beyond what fits: the
// offsets saturate at the range's ends with the sign of the wave, and never wrap around.
TEST(WaveStripsTest, ExtremeSettingsSaturateInsteadOfOverflowing) {
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    const StripLayout up = WaveStrips(3840, 2160, Settings(kMin, kMax, false), 1e9);
    const StripLayout down = WaveStrips(3840, 2160, Settings(kMin, kMin, false), 1e9);
    for (const StripLayout* layout : {&up, &down}) {
        ASSERT_EQ(layout->count, 96);
        std::int32_t lowest = kMax;
        std::int32_t highest = kMin;
        for (const StripCopy& strip : layout->Strips()) {
            EXPECT_EQ(strip.sourceTop, strip.destTop);
            EXPECT_GE(strip.destTop, 0);
            EXPECT_LE(strip.destTop, 2160);
            lowest = std::min(lowest, strip.destLeft);
            highest = std::max(highest, strip.destLeft);
        }
        // 96 strips span more than a period, so the wave reaches both of its peaks.
        EXPECT_GT(highest, kMax / 100 * 99);
        EXPECT_LT(lowest, kMin / 100 * 99);
    }
    for (int i = 0; i < up.count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(std::abs(std::int64_t{down.strips[i].destLeft} + up.strips[i].destLeft), 2);
        EXPECT_EQ(up.strips[i].destLeft > 0, down.strips[i].destLeft < 0);
    }
}

}  // namespace
}  // namespace nuvo
