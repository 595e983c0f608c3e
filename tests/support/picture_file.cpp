/*
 * Saves and loads pictures as binary PPM (P6, maximum 255), with each pixel held as 0x00RRGGBB.
 */
#include "support/picture_file.h"

#include <fstream>
#include <string>

namespace nuvo::test_support {

void SavePicture(const headless::ScreenPicture& picture, const std::filesystem::path& file) {
    std::ofstream out(file, std::ios::binary);
    out << "P6\n" << picture.width << ' ' << picture.height << "\n255\n";
    for (std::uint32_t pixel : picture.pixels) {
        // Each cast keeps the low 8 bits: 0x00123456 is written as 0x12, 0x34, 0x56, and the top
        // byte is dropped.
        const char rgb[3] = {static_cast<char>(pixel >> 16), static_cast<char>(pixel >> 8),
                             static_cast<char>(pixel)};
        out.write(rgb, 3);
    }
}

std::optional<headless::ScreenPicture> LoadPicture(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    // Any other magic, any maximum but 255, or a size of zero or less gives nothing.
    if (!(in >> magic >> width >> height >> maximum) || magic != "P6" || maximum != 255 ||
        width <= 0 || height <= 0) {
        return std::nullopt;
    }
    in.get();  // the one whitespace character before the samples
    headless::ScreenPicture picture{width, height, {}};
    picture.pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    unsigned char rgb[3];
    // The count is computed in long; a file that ends early gives nothing rather than a partial
    // picture.
    for (long i = 0; i < static_cast<long>(width) * height; ++i) {
        if (!in.read(reinterpret_cast<char*>(rgb), 3)) return std::nullopt;
        picture.pixels.push_back(std::uint32_t{rgb[0]} << 16 | std::uint32_t{rgb[1]} << 8 | rgb[2]);
    }
    return picture;
}

}  // namespace nuvo::test_support
