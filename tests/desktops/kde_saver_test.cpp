// nuvo_k48 on KDE Plasma: KWin has a layer shell but no screencopy, so the desktop's picture
// comes through the desktop portal (KDE's backend asks the user nothing).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "kde_session.h"
#include "platform/portal/screenshot_portal.h"
#include "support/expected_frames.h"

namespace nuvo::desktop_test {
namespace {

// evdev key codes
constexpr const char* kKeyA = "30";
// The input cases expect a Tab, alone or under a held left Shift, not to end the saver.
constexpr const char* kKeyTab = "15";
constexpr const char* kKeyLeftShift = "42";

Picture Inverted(Picture picture) {
    // XOR with 0xFFFFFF flips all 24 colour bits, so 0x123456 becomes 0xEDCBA9 and every pixel
    // differs from the first output's.
    for (auto& pixel : picture.pixels) pixel ^= 0xFFFFFF;
    return picture;
}

// Pixels of `got` that differ from `expected`, outside the box at the top-left corner where
// the test parks the pointer: the portal's picture shows it, as the user's desktop does.
int DifferencesBesideThePointer(const portal::Picture& got, const Picture& expected) {
    constexpr int kPointerBox = 48;
    // Returns -1 for a size mismatch, so a check against 0 fails instead of comparing pixels that
    // do not line up.
    if (got.width != expected.width || got.height != expected.height) return -1;
    int differences = 0;
    for (int y = 0; y < got.height; ++y) {
        for (int x = 0; x < got.width; ++x) {
            if (x < kPointerBox && y < kPointerBox) continue;
            // Pixels are stored row by row: (x, y) sits at y * width + x.
            if (got.pixels[static_cast<std::size_t>(y * got.width + x)] != expected.At(x, y)) ++differences;
        }
    }
    return differences;
}

std::string FileText(const std::filesystem::path& file) {
    // Binary mode, so the bytes come back untranslated.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Two outputs side by side, each with a known picture, the pointer parked in the corner.
class KdeDesktop : public testing::Test {
protected:
    // ShowPicture waits until each picture is on screen; only then is the pointer pushed past the
    // top-left corner, where it stops inside the box the comparison skips.
    KdeDesktop() {
        kde.ShowPicture("Virtual-0", left);
        kde.ShowPicture("Virtual-1", right);
        kde.Input({"move", "-5000", "-5000"});
    }

    // The portal's pictures of both outputs, asked from this process as a program of the
    // session.
    portal::OutputPictures PortalPictures() {
        // Overwrites this process's variables with the session's, so the portal code run in the
        // test talks to this session's bus and compositor.
        for (const std::string& entry : kde.Environment()) {
            const std::size_t equals = entry.find('=');
            const std::string name = entry.substr(0, equals);
            if (name == "DBUS_SESSION_BUS_ADDRESS" || name == "XDG_CURRENT_DESKTOP" || name == "WAYLAND_DISPLAY" ||
                name == "XDG_RUNTIME_DIR" || name == "HOME") {
                setenv(name.c_str(), entry.c_str() + equals + 1, 1);
            }
        }
        return portal::CaptureOutputs(outputs);
    }

    KdeSession kde{640, 480, 2};
    const Picture left = headless::PatternPicture(640, 480);
    const Picture right = Inverted(left);
    // Each output's name, its rectangle in the desktop's coordinates (the second starts at x 640)
    // and its scale.
    const std::vector<portal::OutputArea> outputs{{"Virtual-0", {0, 0, 640, 480}, 1},
                                                  {"Virtual-1", {640, 0, 640, 480}, 1}};
};

TEST_F(KdeDesktop, ThePortalGivesEachOutputItsPartAndLeavesNoFile) {
    const portal::OutputPictures got = PortalPictures();
    EXPECT_EQ(got.failure, "");
    ASSERT_EQ(got.pictures.size(), 2u);
    EXPECT_EQ(DifferencesBesideThePointer(got.pictures[0], left), 0);
    EXPECT_EQ(DifferencesBesideThePointer(got.pictures[1], right), 0);
    EXPECT_TRUE(std::filesystem::is_empty(kde.Pictures()));
}

TEST_F(KdeDesktop, TheSaverWavesEachOutputsPictureOnTheLayerShellAndAKeyEndsIt) {
    // Taken before the saver starts, so these pictures are what the saver's frames are built from.
    const portal::OutputPictures frozen = PortalPictures();
    ASSERT_EQ(frozen.failure, "");
    const auto errors = kde.Home() / "errors.txt";
    // The shell puts stderr in the errors file and then becomes the program: $0 is the program, $1
    // the file.
    ChildProcess saver({"sh", "-c", "exec \"$0\" /s 2>\"$1\"", NUVO_K48_PROGRAM, errors.string()},
                       kde.Environment());
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        test_support::ExpectedFrames frames(frozen.pictures[i], TWaveSettings{});
        EXPECT_TRUE(WaitUntil([&] { return frames.PhaseShown(kde.Capture(outputs[i].name), 1, 300).has_value(); },
                              10s))
            << outputs[i].name;
    }
    // The saver, like the portal, leaves no picture file behind.
    EXPECT_TRUE(std::filesystem::is_empty(kde.Pictures()));
    EXPECT_TRUE(saver.Running());
    kde.Input({"key", kKeyA});
    EXPECT_EQ(saver.WaitForExit(5s), 0);
    // A clean run writes nothing to stderr.
    EXPECT_EQ(FileText(errors), "");
    EXPECT_TRUE(WaitUntil([&] { return kde.Capture("Virtual-0") == left; }, 5s));
}

struct InputCase {
    const char* name;
    std::vector<std::string> actions;  // as kde_fake_input takes them
    // Whether these actions alone end the saver.
    bool ends;
};

class KdeSaverInput : public testing::TestWithParam<InputCase> {};

TEST_P(KdeSaverInput, EndsTheSaverOrNot) {
    const InputCase& c = GetParam();
    KdeSession kde(320, 240);
    const Picture picture = headless::PatternPicture(320, 240);
    kde.ShowPicture("Virtual-0", picture);
    auto saver = kde.StartProgram({"/s"});
    ASSERT_TRUE(WaitUntil(
        [&] {
            const Picture shown = kde.Capture("Virtual-0");
            // An empty picture means the capture failed, which is not yet proof of the saver.
            return !shown.pixels.empty() && shown != picture;
        },
        10s))
        << "the saver did not cover the output";
    kde.Input(c.actions);
    if (c.ends) {
        EXPECT_EQ(saver->WaitForExit(3s), 0);
    } else {
        // A saver that should survive must still be running a second later, and must still end on
        // an A key.
        std::this_thread::sleep_for(1s);
        EXPECT_TRUE(saver->Running());
        kde.Input({"key", kKeyA});
        EXPECT_EQ(saver->WaitForExit(3s), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kde, KdeSaverInput,
    testing::Values(InputCase{"Tab", {"key", kKeyTab}, false},
                    InputCase{"ShiftTab", {"press", kKeyLeftShift, "key", kKeyTab, "release", kKeyLeftShift}, false},
                    InputCase{"TwoMoves", {"move", "10", "10", "move", "10", "10"}, false},
                    InputCase{"ThirdMove", {"move", "10", "10", "move", "10", "10", "move", "10", "10"}, true},
                    InputCase{"Click", {"click"}, true}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace nuvo::desktop_test
