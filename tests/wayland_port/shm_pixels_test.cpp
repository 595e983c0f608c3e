/*
 * Checks the pixel side of screen capture: picking a shared-memory format from the compositor's
 * offers, turning one stored pixel into 0xRRGGBB, and copying a device image into a bitmap as the
 * user sees the output under each of the eight transforms. DeviceImage carries the bytes, the
 * size, the stride in bytes, the format and whether rows are stored bottom-up; SeenSize gives the
 * turned size, and TurnToSeen fills a bitmap of that size.
 */
#include "platform/wayland/shm_pixels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace nuvo::wayland {
namespace {

struct FormatCase {
    std::string name;
    std::vector<std::uint32_t> offered;
    std::optional<ShmFormat> chosen;
};

class CaptureFormat : public ::testing::TestWithParam<FormatCase> {};

// The chosen format comes from the order of the offered list: with 0 and 1 offered, the one the
// case names wins, and an offer of only unreadable formats, or none, gives nullopt.
TEST_P(CaptureFormat, PrefersTheProgramsByteOrder) {
    EXPECT_EQ(ChooseCaptureFormat(GetParam().offered), GetParam().chosen);
}

// 4 is RGB565, which the program cannot read.
INSTANTIATE_TEST_SUITE_P(
    Offers, CaptureFormat,
    ::testing::Values(FormatCase{"XrgbBeforeArgb", {0, 1}, ShmFormat::Xrgb8888},
                      FormatCase{"ArgbAlone", {4, 0}, ShmFormat::Argb8888},
                      FormatCase{"SwappedWhenNothingElse", {0x34324241, 0x34324258}, ShmFormat::Xbgr8888},
                      FormatCase{"NothingReadable", {4}, std::nullopt},
                      FormatCase{"NothingOffered", {}, std::nullopt}),
    [](const auto& row) { return row.param.name; });

// The result is always 0xRRGGBB: the top byte is dropped whether it is alpha or padding, and the
// two BGR formats have red and blue swapped back, so 0x80332211 in Abgr8888 gives 0x112233.
TEST(ShmColor, DropsAlphaAndSwapsRedAndBlueWhereStoredSo) {
    EXPECT_EQ(ColorFromShm(ShmFormat::Argb8888, 0x80112233), 0x112233u);
    EXPECT_EQ(ColorFromShm(ShmFormat::Xrgb8888, 0xFF112233), 0x112233u);
    EXPECT_EQ(ColorFromShm(ShmFormat::Abgr8888, 0x80332211), 0x112233u);
    EXPECT_EQ(ColorFromShm(ShmFormat::Xbgr8888, 0x00332211), 0x112233u);
}

// The device picture 3 wide and 2 high,
//   1 2 3
//   4 5 6
// as the user sees it on an output with each transform (the turns of a headless sway's
// outputs agree).
struct TurnCase {
    std::string name;
    OutputTransform transform;
    PixelSize seen;
    std::vector<std::uint32_t> seenPixels;  // row by row
};

class Turn : public ::testing::TestWithParam<TurnCase> {
protected:
    // Copies width * height pixels straight from Pixels(), so the bitmap's rows are read as one
    // contiguous run.
    static std::vector<std::uint32_t> Seen(const DeviceImage& image, OutputTransform transform) {
        const PixelSize size = SeenSize(image.size, transform);
        TBitmap bitmap(size.width, size.height, AllocateHeapBitmapMemory(size.width, size.height));
        TurnToSeen(image, transform, bitmap);
        return {bitmap.Pixels(), bitmap.Pixels() + size.width * size.height};
    }
};

TEST_P(Turn, ShowsTheDevicePictureAsSeen) {
    const std::vector<std::uint32_t> device{1, 2, 3, 4, 5, 6};
    // The stride of 12 bytes is exactly three 4-byte pixels, so the rows have no padding, and
    // false means row 0 is stored first.
    const DeviceImage image{reinterpret_cast<const std::uint8_t*>(device.data()), {3, 2}, 12,
                            ShmFormat::Xrgb8888, false};
    EXPECT_EQ(SeenSize(image.size, GetParam().transform), GetParam().seen);
    EXPECT_EQ(Seen(image, GetParam().transform), GetParam().seenPixels);
}

// Rows stored bottom-up with padding at each row's end, in the red-blue swapped format.
TEST_P(Turn, ReadsInvertedPaddedRows) {
    // The bottom row comes first, and each row ends in an 0xDEAD padding word that must never
    // reach the result. Each value is shifted into the byte that Xbgr8888 reads as blue, so after
    // the swap the pixels read 1 to 6 and the same seenPixels apply.
    const std::vector<std::uint32_t> stored{4 << 16, 5 << 16, 6 << 16, 0xDEAD,
                                            1 << 16, 2 << 16, 3 << 16, 0xDEAD};
    const DeviceImage image{reinterpret_cast<const std::uint8_t*>(stored.data()), {3, 2}, 16,
                            ShmFormat::Xbgr8888, true};
    EXPECT_EQ(Seen(image, GetParam().transform), GetParam().seenPixels);
}

// Rotate90 gives a picture 2 wide and 3 high whose top row is 4 1: the device's left column read
// from bottom to top.
INSTANTIATE_TEST_SUITE_P(
    Transforms, Turn,
    ::testing::Values(
        TurnCase{"Normal", OutputTransform::Normal, {3, 2}, {1, 2, 3, 4, 5, 6}},
        TurnCase{"Rotate90", OutputTransform::Rotate90, {2, 3}, {4, 1, 5, 2, 6, 3}},
        TurnCase{"Rotate180", OutputTransform::Rotate180, {3, 2}, {6, 5, 4, 3, 2, 1}},
        TurnCase{"Rotate270", OutputTransform::Rotate270, {2, 3}, {3, 6, 2, 5, 1, 4}},
        TurnCase{"Flipped", OutputTransform::Flipped, {3, 2}, {3, 2, 1, 6, 5, 4}},
        TurnCase{"Flipped90", OutputTransform::Flipped90, {2, 3}, {1, 4, 2, 5, 3, 6}},
        TurnCase{"Flipped180", OutputTransform::Flipped180, {3, 2}, {4, 5, 6, 1, 2, 3}},
        TurnCase{"Flipped270", OutputTransform::Flipped270, {2, 3}, {6, 3, 5, 2, 4, 1}}),
    [](const auto& row) { return row.param.name; });

// The 2-by-1 destination is smaller than the 3-by-2 turned picture, so only the part that fits is
// written: the turned top row is 6 5 4, and the 4 is dropped.
TEST(Turn, LeavesWhatLiesOutsideTheDestination) {
    const std::vector<std::uint32_t> device{1, 2, 3, 4, 5, 6};
    const DeviceImage image{reinterpret_cast<const std::uint8_t*>(device.data()), {3, 2}, 12,
                            ShmFormat::Xrgb8888, false};
    TBitmap small(2, 1, AllocateHeapBitmapMemory(2, 1));
    TurnToSeen(image, OutputTransform::Rotate180, small);
    EXPECT_EQ(small.Pixel(0, 0), 6u);
    EXPECT_EQ(small.Pixel(1, 0), 5u);
}

}  // namespace
}  // namespace nuvo::wayland
