/*
 * Checks two helpers. ModuleFileName must give the absolute path of the running test binary.
 * AllocatePageBitmapMemory must return zeroed, writable 32-bit pixels for a width and height,
 * starting on a 2 MiB boundary for the two larger sizes. An empty or negative size must still
 * yield a pointer with room for one pixel.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/posix/page_memory.h"
#include "platform/posix/process.h"

namespace nuvo::posix {
namespace {

TEST(Process, ModuleFileNameIsThisExecutable) {
    const std::filesystem::path path = ModuleFileName();
    EXPECT_TRUE(path.is_absolute());
    EXPECT_EQ(path.filename(), "nuvo_posix_tests");
    EXPECT_TRUE(std::filesystem::equivalent(path, "/proc/self/exe"));
}

struct MemoryCase {
    const char* name;
    int width;
    int height;
    bool onHugePageBoundary;
};

class PageMemoryTest : public testing::TestWithParam<MemoryCase> {};

TEST_P(PageMemoryTest, IsZeroedAndWritableOverTheWholeImage) {
    const MemoryCase& c = GetParam();
    const auto memory = AllocatePageBitmapMemory(c.width, c.height);
    std::uint32_t* pixels = memory->Pixels();
    ASSERT_NE(pixels, nullptr);
    // For a zero or negative size the test still expects one pixel, so it checks and writes index
    // 0.
    const std::size_t count = c.width > 0 && c.height > 0 ? std::size_t(c.width) * std::size_t(c.height) : 1;
    // The stride of 4093 samples the image across all its pages without reading every pixel. The
    // last pixel is checked separately.
    for (std::size_t i = 0; i < count; i += 4093) ASSERT_EQ(pixels[i], 0u) << i;
    EXPECT_EQ(pixels[count - 1], 0u);
    pixels[0] = 0x00FFFFFFu;
    pixels[count - 1] = 0x00123456u;
    EXPECT_EQ(pixels[count - 1], 0x00123456u);
    if (c.onHugePageBoundary) {
        // 2 << 20 is 2 MiB. ExactlyOneHugePage is 1024 × 512 × 4 bytes, exactly that size.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pixels) % (std::uintptr_t{2} << 20), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PageMemoryTest,
                         testing::Values(MemoryCase{"UltraHd", 3840, 2160, true},
                                         MemoryCase{"ExactlyOneHugePage", 1024, 512, true},
                                         MemoryCase{"Small", 64, 48, false}, MemoryCase{"Empty", 0, 0, false},
                                         MemoryCase{"Negative", -5, 100, false}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace nuvo::posix
