// The desktop's picture as the screenshot portal gives it, a PNG file, and each output's
// part of it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ui/graphics.h"

namespace nuvo::portal {

// Pixels 0x00RRGGBB, rows top-down, width * height of them.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// Where an output lies on the desktop: its rectangle in logical coordinates (the size as
// the user sees it, turned outputs included) and its integer scale.
struct OutputArea {
    std::string name;
    TRect logical;
    int scale = 1;
};

// Reads a PNG of any depth and colour type; alpha is dropped. Throws std::runtime_error
// naming the file and what is wrong with it.
Picture ReadPng(const std::filesystem::path& file);

// The output's part of the desktop's picture, in device pixels: its logical rectangle
// times its scale. The portal's picture is already in the orientation the user sees, at
// the scale of the outputs, so the part is cut, not turned. What the picture does not
// cover is black.
Picture CutOutput(const Picture& desktop, const OutputArea& output);

}  // namespace nuvo::portal
