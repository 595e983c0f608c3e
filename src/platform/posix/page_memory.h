// Bitmap memory straight from the kernel, for the saver's full-screen images.
#pragma once

#include <memory>

#include "ui/graphics.h"

namespace nuvo::posix {

// Zeroed anonymous pages, in 2 MiB pages where the kernel has them, so that a full-screen
// image costs few page faults when it is first written (docs/performance.md). Falls back
// to the heap when the map fails.
std::unique_ptr<BitmapMemory> AllocatePageBitmapMemory(int width, int height);

}  // namespace nuvo::posix
