/*
 * Turns the portal's PNG screenshot into 0x00RRGGBB pixels and cuts each output's rectangle, in
 * device pixels, out of it. ReadPng decodes through libpng's simplified API. CutOutput scales the
 * output's logical rectangle, fills a black picture of that size and copies only the rows and
 * columns that overlap the desktop.
 */
#include "platform/portal/desktop_picture.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace nuvo::portal {

namespace {

// A desktop picture larger than this is no screenshot (16384 x 16384 pixels, 1 GiB).
constexpr std::uint64_t kMostPixels = std::uint64_t{1} << 28;

// Owns the png_image, so png_image_free runs however ReadPng leaves, a thrown error included;
// copying is deleted so it is freed once.
struct PngImage {
    png_image image{};
    PngImage() { image.version = PNG_IMAGE_VERSION; }
    ~PngImage() { png_image_free(&image); }
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;
};

}  // namespace

Picture ReadPng(const std::filesystem::path& file) {
    PngImage png;
    auto fail = [&](const char* what) {
        throw std::runtime_error("cannot read the picture " + file.string() + ": " + what);
    };
    if (!png_image_begin_read_from_file(&png.image, file.c_str())) fail(png.image.message);
    // Multiplied in 64 bits so two 32-bit dimensions cannot overflow before the check against
    // kMostPixels.
    const std::uint64_t count = std::uint64_t{png.image.width} * png.image.height;
    if (count == 0 || count > kMostPixels) fail("its size is not that of a screen");
    // BGRA bytes are one little-endian 0xAARRGGBB word per pixel.
    png.image.format = PNG_FORMAT_BGRA;
    Picture picture{static_cast<int>(png.image.width), static_cast<int>(png.image.height),
                    std::vector<std::uint32_t>(count)};
    static_assert(std::endian::native == std::endian::little);
    if (!png_image_finish_read(&png.image, nullptr, picture.pixels.data(), 0, nullptr))
        fail(png.image.message);
    // Clears the alpha byte, the top byte of each little-endian BGRA word, which leaves
    // 0x00RRGGBB.
    for (std::uint32_t& pixel : picture.pixels) pixel &= 0x00FFFFFF;
    return picture;
}

Picture CutOutput(const Picture& desktop, const OutputArea& output) {
    const auto device = [&](int logical) {
        // A scale below 1 counts as 1, so a zero or negative scale still gives the logical size.
        return static_cast<std::int64_t>(logical) * std::max(output.scale, 1);
    };
    const std::int64_t left = device(output.logical.left);
    const std::int64_t top = device(output.logical.top);
    const std::int64_t width = std::max<std::int64_t>(device(output.logical.width), 0);
    const std::int64_t height = std::max<std::int64_t>(device(output.logical.height), 0);
    // Width and height are at least 0 here, so the product is never negative before the cast.
    if (static_cast<std::uint64_t>(width * height) > kMostPixels)
        throw std::runtime_error("output " + output.name + " is larger than any screen");
    Picture part{static_cast<int>(width), static_cast<int>(height),
                 std::vector<std::uint32_t>(static_cast<std::size_t>(width * height), clBlack)};
    // Example: an output at left -100, width 300, over a desktop 1000 wide copies desktop columns
    // 0 to 200 into the part's columns 100 to 300; the first 100 stay black.
    const std::int64_t fromX = std::clamp<std::int64_t>(left, 0, desktop.width);
    const std::int64_t toX = std::clamp<std::int64_t>(left + width, 0, desktop.width);
    const std::int64_t fromY = std::clamp<std::int64_t>(top, 0, desktop.height);
    const std::int64_t toY = std::clamp<std::int64_t>(top + height, 0, desktop.height);
    // An output wholly off the desktop gives from not below to, and no row is copied; with an
    // empty desktop every clamp gives 0 and the part stays black.
    for (std::int64_t y = fromY; y < toY; ++y) {
        const std::uint32_t* source = desktop.pixels.data() + y * desktop.width + fromX;
        std::uint32_t* dest = part.pixels.data() + (y - top) * width + (fromX - left);
        std::copy(source, source + (toX - fromX), dest);
    }
    return part;
}

}  // namespace nuvo::portal
