// The portal's PNG read and cut into the outputs' pictures.
#include <png.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/portal/desktop_picture.h"
#include "platform/portal/screenshot_portal.h"

namespace nuvo::portal {
namespace {

// Fixture that gives each test its own folder under the system temporary directory, named after
// the running test, so the tests of one run never share files.
class DesktopPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        directory = std::filesystem::temp_directory_path() /
                    ("nuvo_k48_portal_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Removing first clears whatever an interrupted earlier run left under the same name, so
        // each test starts from an empty folder.
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    // Writes `bytes` (rows of `format` pixels) as a PNG file.
    std::filesystem::path WritePng(const char* name, int width, int height, std::uint32_t format,
                                   const std::vector<std::uint8_t>& bytes) {
        // WritePng uses libpng's simplified write interface: the struct must start zeroed with its
        // version set. A row stride of 0 lets libpng derive the stride from width and format, and
        // the 0 before it asks for 8-bit samples. A failed write is reported with libpng's
        // message, but the path is still returned.
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = static_cast<std::uint32_t>(width);
        image.height = static_cast<std::uint32_t>(height);
        image.format = format;
        const std::filesystem::path path = directory / name;
        EXPECT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr))
            << image.message;
        return path;
    }

    std::filesystem::path directory;
};

// A desktop whose every pixel tells where it lies: 0x00XXYY00 + 1.
Picture Numbered(int width, int height) {
    // Bits 16 to 23 hold x, bits 8 to 15 hold y, and the low byte is 1, so no desktop pixel is 0
    // and none can be mistaken for the black fill. For example, (3, 2) gives 0x00030201. This
    // stays unique only while both coordinates are below 256.
    Picture picture{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.pixels.push_back(static_cast<std::uint32_t>(x) << 16 | static_cast<std::uint32_t>(y) << 8 | 1);
    return picture;
}

// The desktop picture is in device pixels. Each part starts at the output's logical origin times
// its scale. In case C (left 5, top 2, scale 2), the part's pixel (0, 0) must be desktop pixel
// (10, 4), and its logical 10 by 5 becomes 20 by 10.
TEST_F(DesktopPictureTest, EachOutputGetsItsRectangleInDevicePixelsAndBlackBeyondThePicture) {
    const Picture desktop = Numbered(40, 20);
    const struct {
        const char* name;
        OutputArea output;
        int width, height;
    } cases[] = {
        {"the whole desktop", {"A", {0, 0, 40, 20}, 1}, 40, 20},
        {"the right one of two", {"B", {25, 0, 15, 20}, 1}, 15, 20},
        {"scale 2", {"C", {5, 2, 10, 5}, 2}, 20, 10},
        {"partly beyond the picture", {"D", {30, 10, 20, 20}, 1}, 20, 20},
        {"left of and above the picture", {"E", {-4, -3, 8, 6}, 1}, 8, 6},
        {"entirely outside", {"F", {100, 100, 3, 2}, 1}, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture part = CutOutput(desktop, c.output);
        ASSERT_EQ(part.width, c.width);
        ASSERT_EQ(part.height, c.height);
        const int scale = c.output.scale;
        for (int y = 0; y < part.height; ++y) {
            for (int x = 0; x < part.width; ++x) {
                const int desktopX = c.output.logical.left * scale + x;
                const int desktopY = c.output.logical.top * scale + y;
                // Every device pixel that falls outside the 40 by 20 picture must read 0. In case
                // E, with origin (-4, -3), the first four columns and first three rows of the part
                // are black.
                const bool inside = desktopX >= 0 && desktopX < 40 && desktopY >= 0 && desktopY < 20;
                const std::uint32_t expected = inside ? desktop.pixels[desktopY * 40 + desktopX] : 0u;
                ASSERT_EQ(part.pixels[y * part.width + x], expected) << x << "," << y;
            }
        }
    }
}

// Each case writes a 2 by 1 PNG in one libpng layout and expects 0xRRGGBB values with a zero top
// byte. Grey 0x80 fills all three channels, alpha is dropped, and BGR bytes come back in RGB
// order.
TEST_F(DesktopPictureTest, EveryKindOfPngReadsAsOpaqueRgbPixels) {
    const struct {
        const char* name;
        std::uint32_t format;
        std::vector<std::uint8_t> bytes;  // two pixels
        std::vector<std::uint32_t> pixels;
    } cases[] = {
        {"rgb.png", PNG_FORMAT_RGB, {0x12, 0x34, 0x56, 0xFE, 0xDC, 0xBA}, {0x123456, 0xFEDCBA}},
        {"rgba.png", PNG_FORMAT_RGBA, {0x12, 0x34, 0x56, 0xFF, 0xFE, 0xDC, 0xBA, 0xFF}, {0x123456, 0xFEDCBA}},
        {"grey.png", PNG_FORMAT_GRAY, {0x00, 0x80}, {0x000000, 0x808080}},
        {"bgr.png", PNG_FORMAT_BGR, {0x56, 0x34, 0x12, 0xBA, 0xDC, 0xFE}, {0x123456, 0xFEDCBA}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture = ReadPng(WritePng(c.name, 2, 1, c.format, c.bytes));
        EXPECT_EQ(picture.width, 2);
        EXPECT_EQ(picture.height, 1);
        EXPECT_EQ(picture.pixels, c.pixels);
    }
}

TEST_F(DesktopPictureTest, AFileThatIsNoPictureIsAnErrorNamingIt) {
    // The valid file exists only to be cut in half below; its first half is a PNG that ends early.
    const std::filesystem::path good = WritePng("good.png", 2, 1, PNG_FORMAT_RGB, {1, 2, 3, 4, 5, 6});
    std::string bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"empty.png", ""},
        {"text.png", "not a picture"},
        {"cut.png", bytes.substr(0, bytes.size() / 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(directory / c.name, std::ios::binary) << c.content;
        try {
            ReadPng(directory / c.name);
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error& error) {
            // Each broken file must throw std::runtime_error with the file's name in its message.
            // The missing file only has to throw.
            EXPECT_NE(std::string(error.what()).find(c.name), std::string::npos) << error.what();
        }
    }
    EXPECT_THROW(ReadPng(directory / "missing.png"), std::runtime_error);
}

// Each row gives a desktop name list and a display name. The table expects a prompt only when one
// colon-separated entry is exactly "GNOME" and the display is set and not empty. "GNOME-Flashback"
// alone, an empty or null display, and a null desktop all give false.
TEST(PortalAsksPermissionTest, OnlyAGnomeWaylandSessionAsks) {
    const struct {
        const char* desktop;
        const char* wayland;
        bool asks;
    } cases[] = {
        {"GNOME", "wayland-0", true},   {"ubuntu:GNOME", "wayland-0", true},
        {"GNOME-Classic:GNOME", "wayland-0", true}, {"GNOME", nullptr, false},
        {"GNOME", "", false},           {"KDE", "wayland-0", false},
        {"GNOME-Flashback", "wayland-0", false}, {nullptr, "wayland-0", false},
        {"sway", "wayland-1", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PortalAsksPermission(c.desktop, c.wayland), c.asks)
            << (c.desktop ? c.desktop : "(unset)") << " " << (c.wayland ? c.wayland : "(unset)");
    }
}

}  // namespace
}  // namespace nuvo::portal
