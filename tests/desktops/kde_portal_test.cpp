// The desktop's picture on KDE Plasma through the desktop portal (KDE's backend asks the user
// nothing): each output's part of it, and no file left behind.
#include <gtest/gtest.h>

#include <cstdlib>

#include "kde_session.h"
#include "platform/portal/screenshot_portal.h"

namespace nuvo::desktop_test {
namespace {

// Pixels of `got` that differ from `expected`, outside the box at the top-left corner where
// the test parks the pointer: the portal's picture shows it, as the user's desktop does.
int DifferencesBesideThePointer(const portal::Picture& got, const Picture& expected) {
    constexpr int kPointerBox = 48;
    if (got.width != expected.width || got.height != expected.height) return -1;
    int differences = 0;
    for (int y = 0; y < got.height; ++y) {
        for (int x = 0; x < got.width; ++x) {
            if (x < kPointerBox && y < kPointerBox) continue;
            if (got.pixels[static_cast<std::size_t>(y * got.width + x)] != expected.At(x, y)) ++differences;
        }
    }
    return differences;
}

Picture Inverted(Picture picture) {
    for (auto& pixel : picture.pixels) pixel ^= 0xFFFFFF;
    return picture;
}

TEST(KdePortal, GivesEachOutputItsPartOfTheDesktopAndLeavesNoFile) {
    KdeSession kde(640, 480, 2);
    const Picture left = headless::PatternPicture(640, 480);
    const Picture right = Inverted(left);
    kde.ShowPicture("Virtual-0", left);
    kde.ShowPicture("Virtual-1", right);
    kde.Input({"move", "-5000", "-5000"});  // the pointer into the desktop's top-left corner
    kde.StartPortal();

    // Our portal code runs in this process, as a program of the session.
    for (const std::string& entry : kde.Environment()) {
        const std::size_t equals = entry.find('=');
        const std::string name = entry.substr(0, equals);
        if (name == "DBUS_SESSION_BUS_ADDRESS" || name == "XDG_CURRENT_DESKTOP" || name == "WAYLAND_DISPLAY" ||
            name == "XDG_RUNTIME_DIR" || name == "HOME") {
            setenv(name.c_str(), entry.c_str() + equals + 1, 1);
        }
    }
    const portal::OutputPictures got =
        portal::CaptureOutputs({{"Virtual-0", {0, 0, 640, 480}, 1}, {"Virtual-1", {640, 0, 640, 480}, 1}});
    EXPECT_EQ(got.failure, "");
    ASSERT_EQ(got.pictures.size(), 2u);
    EXPECT_EQ(DifferencesBesideThePointer(got.pictures[0], left), 0);
    EXPECT_EQ(DifferencesBesideThePointer(got.pictures[1], right), 0);
    EXPECT_TRUE(std::filesystem::is_empty(kde.Pictures()));
}

}  // namespace
}  // namespace nuvo::desktop_test
