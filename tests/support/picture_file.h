// Pictures as binary PPM files (P6, 8 bits a channel): what screenshot tools write, and
// what a test saves to look at a failure.
#pragma once

#include <filesystem>
#include <optional>

#include "platform/headless/headless_desktop.h"

namespace nuvo::test_support {

void SavePicture(const headless::ScreenPicture& picture, const std::filesystem::path& file);

// Nothing if the file is missing or no such PPM.
std::optional<headless::ScreenPicture> LoadPicture(const std::filesystem::path& file);

}  // namespace nuvo::test_support
