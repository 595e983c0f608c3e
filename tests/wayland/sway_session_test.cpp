// The session itself: a picture shown on an output is what grim reads back from it, pixel for
// pixel, also on scaled and turned outputs and on an output added later; the saver's tests
// rest on that.
#include <gtest/gtest.h>

#include "sway_session.h"

namespace nuvo::wayland_test {
namespace {

struct OutputCase {
    const char* name;
    const char* option;  // an output option of sway's, or "" for none
    int seenWidth;       // the output in device pixels as the user sees it
    int seenHeight;
};

class SessionPictures : public ::testing::TestWithParam<OutputCase> {};

TEST_P(SessionPictures, GrimReadsBackThePictureShown) {
    const OutputCase& c = GetParam();
    SwaySession session(640, 480);
    if (*c.option != '\0') session.Command(std::string("output HEADLESS-1 ") + c.option);
    const Picture picture = headless::PatternPicture(c.seenWidth, c.seenHeight);
    session.ShowPicture("HEADLESS-1", picture);
    EXPECT_EQ(session.Capture("HEADLESS-1"), picture);
}

INSTANTIATE_TEST_SUITE_P(Sway, SessionPictures,
                         ::testing::Values(OutputCase{"Plain", "", 640, 480},
                                           OutputCase{"ScaleTwo", "scale 2", 640, 480},
                                           OutputCase{"QuarterTurn", "transform 90", 480, 640}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(SessionOutputs, AnAddedOutputShowsItsOwnPictureBesideTheFirst) {
    SwaySession session(640, 480);
    const std::string second = session.AddOutput(320, 240);
    EXPECT_EQ(session.Outputs(), (std::vector<std::string>{"HEADLESS-1", second}));
    const Picture first = headless::PatternPicture(640, 480);
    Picture other = headless::PatternPicture(320, 240);
    for (std::uint32_t& pixel : other.pixels) pixel ^= 0x00ffffff;
    session.ShowPicture("HEADLESS-1", first);
    session.ShowPicture(second, other);
    EXPECT_EQ(session.Capture("HEADLESS-1"), first);
}

}  // namespace
}  // namespace nuvo::wayland_test
