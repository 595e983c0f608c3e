// The saver on the headless desktop: creation, frames, pacing and input.
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "headless_fixture.h"
#include "saver/wave_geometry.h"
#include "support/settings_text.h"

namespace nuvo::testing {
namespace {

using headless::ScreenPicture;
using test_support::SettingsText;

// The frame of the wave at `phase`, written plainly: black, then every strip in order.
ScreenPicture ExpectedFrame(const ScreenPicture& frozen, const TWaveSettings& settings, double phase) {
    // Starts all black, and each strip copies bandHeight rows of the frozen picture from sourceTop
    // to destTop, shifted right by destLeft. Rows and columns falling outside the picture are
    // skipped, so the clipping is reproduced and uncovered pixels stay black; where strips
    // overlap, later ones win.
    const int width = frozen.width;
    const int height = frozen.height;
    ScreenPicture frame{width, height, std::vector<std::uint32_t>(frozen.pixels.size(), 0)};
    const StripLayout layout = WaveStrips(width, height, settings, phase);
    for (const StripCopy& strip : layout.Strips()) {
        // Positions are summed in long long, so offsets from amplitudes at the 32-bit limits add
        // without overflowing.
        for (long long row = 0; row < layout.bandHeight; ++row) {
            const long long sourceY = strip.sourceTop + row;
            const long long destY = strip.destTop + row;
            if (sourceY < 0 || sourceY >= height || destY < 0 || destY >= height) continue;
            for (long long x = 0; x < width; ++x) {
                const long long destX = strip.destLeft + x;
                if (destX < 0 || destX >= width) continue;
                // Row-major index destY × width + destX.
                frame.pixels[static_cast<std::size_t>(destY * width + destX)] =
                    frozen.At(static_cast<int>(x), static_cast<int>(sourceY));
            }
        }
    }
    return frame;
}

// Copies Width × Height pixels from Pixels(), taking them as rows packed without padding.
ScreenPicture PictureOf(const TBitmap& bitmap) {
    return {bitmap.Width(), bitmap.Height(),
            std::vector<std::uint32_t>(bitmap.Pixels(),
                                       bitmap.Pixels() + static_cast<std::size_t>(bitmap.Width()) *
                                                             static_cast<std::size_t>(bitmap.Height()))};
}

// Keeps every presented frame and its tick, so tests can compare frames with ExpectedFrame and
// measure the gaps between ticks.
class SaverTest : public HeadlessTest {
protected:
    // Runs "/s"; `onFrame(n)` is called after frame n (from 1) is on the screen. Returns the
    // exit status.
    int RunSaver(const std::function<void(int frame)>& onFrame) {
        int frame = 0;
        // Each present records the bitmap and tick, checks that the desktop shows the same
        // picture, then calls onFrame, so input posted there arrives after frame n is on the
        // screen.
        platform->onPresent = [&](const TBitmap& bitmap, std::uint32_t tick) {
            ++frame;
            frames.push_back(PictureOf(bitmap));
            presentTicks.push_back(tick);
            EXPECT_EQ(desktop->Screen(), frames.back()) << "frame " << frame << " is not what the screen shows";
            onFrame(frame);
        };
        // "/s" runs the saver itself; Run returns its exit status.
        return Run("C:\\WINDOWS\\nuvo_k48.scr /s");
    }
    // Ends the saver with a click after the given frame.
    std::function<void(int)> ClickAfter(int lastFrame) {
        return [this, lastFrame](int frame) {
            // A click ends the saver, so frame lastFrame is the last one drawn.
            if (frame == lastFrame) platform->PostMouseDown(TMouseButton::mbLeft);
        };
    }

    // RunSaver never clears these; tests that run the saver several times clear them first.
    std::vector<ScreenPicture> frames;
    std::vector<std::uint32_t> presentTicks;
};

TEST_F(SaverTest, CreationHidesTheCursorAndCoversTheScreenInBlack) {
    // Starting counts 0 and 3 must read -1 while the window shows and -4 must read -5; after the
    // single raise they end at 0, 0 and -4.
    for (int startCount : {0, 3, -4}) {
        UseScreen(64, 48);
        platform->SetCursorCount(startCount);
        bool shown = false;
        // Checked when the window shows: the screen is already black, and the only window is the
        // saver's, covering the whole 64x48 screen.
        platform->onShowWindow = [&](headless::WindowHandle) {
            shown = true;
            EXPECT_EQ(platform->CursorCount(), startCount >= 0 ? -1 : startCount - 1);
            const ScreenPicture screen = desktop->Screen();
            for (std::uint32_t pixel : screen.pixels) ASSERT_EQ(pixel, 0u);
            ASSERT_EQ(desktop->Windows().size(), 1u);
            EXPECT_EQ(desktop->Windows()[0]->className, "TMorlaptFMI");
            EXPECT_EQ(desktop->Windows()[0]->bounds, (TRect{0, 0, 64, 48}));
        };
        EXPECT_EQ(RunSaver(ClickAfter(1)), 0);
        EXPECT_TRUE(shown);
        // One close request raised the count once; the desktop is as it was.
        EXPECT_EQ(platform->CursorCount(), startCount < 0 ? startCount : 0);
        EXPECT_TRUE(desktop->Windows().empty());
        // After exit the pattern shown before is back on the desktop.
        EXPECT_EQ(desktop->Screen(), headless::PatternPicture(64, 48));
    }
}

// One parameterised case; name becomes the test's suffix through the instantiation's name
// generator and is what PrintTo prints.
struct FrameCase {
    const char* name;
    TWaveSettings settings;
    int width;
    int height;
    friend void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }
};

class SaverFrameTest : public SaverTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(SaverFrameTest, FramesAreTheWaveOfTheFrozenPicture) {
    const FrameCase& c = GetParam();
    UseScreen(c.width, c.height);
    WriteSettingsFile(SettingsText(c.settings));
    // Three frames, ended by a click after the third.
    ASSERT_EQ(RunSaver(ClickAfter(3)), 0);
    ASSERT_EQ(frames.size(), 3u);
    const ScreenPicture frozen = headless::PatternPicture(c.width, c.height);
    for (int n = 1; n <= 3; ++n) {
        // Frame n is the wave at phase n, so even the first frame has phase 1.
        EXPECT_EQ(frames[static_cast<std::size_t>(n - 1)], ExpectedFrame(frozen, c.settings, n)) << "frame " << n;
    }
}

// The cases cover an unknown and an extreme level, negative and 32-bit edge amplitudes, and both
// wave directions, each at its own screen size.
INSTANTIATE_TEST_SUITE_P(
    Settings, SaverFrameTest,
    ::testing::Values(
        FrameCase{"StandardTransverse", {1, 350, 10, false}, 64, 48},
        FrameCase{"FineTransverse", {0, 350, 35, false}, 64, 48},
        FrameCase{"CoarseLongitudinal", {2, 350, 10, true}, 64, 48},
        FrameCase{"StandardLongitudinal", {1, 500, 5, true}, 96, 80},
        FrameCase{"UnknownLevelUsesStandard", {9, 350, 20, false}, 50, 30},
        FrameCase{"MirroredAmplitude", {1, 350, -30, false}, 40, 40},
        FrameCase{"HugeAmplitudeTransverse", {1, 350, std::numeric_limits<std::int32_t>::max(), false}, 40, 30},
        FrameCase{"HugeNegativeAmplitude", {0, 350, std::numeric_limits<std::int32_t>::min(), false}, 40, 30},
        FrameCase{"ExtremeLevelLongitudinal", {std::numeric_limits<std::int32_t>::min(), 350, 0, true}, 40, 30}),
    [](const auto& testCase) { return testCase.param.name; });

TEST_F(SaverTest, FramesFollowThePeriodOfTheSpeed) {
    // Each speed comes with its gap: one tick more than 505 − speed while that is positive, 0
    // otherwise. So 350 gives 156, 0 gives 506, -40 gives 546, and 505, 600 and the int32 maximum
    // give 0.
    const struct {
        std::int32_t speed;
        std::uint32_t gap;  // ticks from one frame's end to the next frame
    } cases[] = {
        {350, 156}, {500, 6}, {0, 506}, {505, 0}, {600, 0}, {-40, 546},
        {std::numeric_limits<std::int32_t>::max(), 0},
    };
    for (const auto& c : cases) {
        UseScreen(16, 12);
        WriteSettingsFile(SettingsText({1, c.speed, 10, false}));
        frames.clear();
        presentTicks.clear();
        ASSERT_EQ(RunSaver(ClickAfter(4)), 0);
        ASSERT_EQ(presentTicks.size(), 4u);
        // The first frame is presented on the tick the run starts at, 100000 here, without
        // waiting.
        EXPECT_EQ(presentTicks[0], 100000u) << "the first frame comes at once, speed " << c.speed;
        // The subtraction is unsigned, so it yields the gap even across a wrap of the counter.
        for (std::size_t i = 1; i < presentTicks.size(); ++i)
            EXPECT_EQ(presentTicks[i] - presentTicks[i - 1], c.gap) << "speed " << c.speed;
    }
}

// Every key of the file at an edge of the 32-bit range, the longitudinal and the transverse
// wave: frames keep coming, each the wave clipped to the images, at the speed's period.
TEST_F(SaverTest, EdgeValuesInEveryKeyStillAnimateAtTheirPeriod) {
    // Gaps follow the rule above: $FFFFFFFF reads -1, so 505 + 1 + 1 = 507, and the gap for kMin
    // no longer fits an int32 but fits the unsigned tick.
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    const struct {
        const char* text;
        std::optional<std::int32_t> value;  // what it reads as; nullopt: every key its default
        std::uint32_t gap;                  // ticks from one frame's end to the next frame
    } cases[] = {
        {"-2147483648", kMin, 2147484154u},  // 505 - speed is 2147484153 ms
        {"2147483647", kMax, 0},
        {"$FFFFFFFF", -1, 507},
        {"$80000000", kMin, 2147484154u},
        {"$123456789", std::nullopt, 156},  // nine hex digits fail
    };
    for (const auto& c : cases) {
        for (const bool vertical : {true, false}) {
            SCOPED_TRACE(::testing::Message() << c.text << (vertical ? " longitudinal" : " transverse"));
            // A value that parses sets level, speed and amplitude to it; a failed parse expects
            // the default settings.
            const TWaveSettings settings =
                c.value ? TWaveSettings{*c.value, *c.value, *c.value, vertical} : TWaveSettings{};
            // The direction key gets the case's text in the longitudinal run and "0" in the
            // transverse one; the expected direction comes from the loop, not from the value read.
            const std::string tate = vertical ? c.text : "0";
            UseScreen(40, 30);
            WriteSettingsFile(SettingsText(c.text, c.text, c.text, tate));
            frames.clear();
            presentTicks.clear();
            ASSERT_EQ(RunSaver(ClickAfter(3)), 0);
            ASSERT_EQ(frames.size(), 3u);
            const ScreenPicture frozen = headless::PatternPicture(40, 30);
            for (int n = 1; n <= 3; ++n) {
                EXPECT_EQ(frames[static_cast<std::size_t>(n - 1)], ExpectedFrame(frozen, settings, n)) << "frame " << n;
            }
            // Nine hex digits fall back to the gap 156, the one speed 350 gives above.
            EXPECT_EQ(presentTicks[1] - presentTicks[0], c.gap);
            EXPECT_EQ(presentTicks[2] - presentTicks[1], c.gap);
        }
    }
}

TEST_F(SaverTest, PacingHoldsAcrossTheWrapOfTheTickCounter) {
    // 0xFFFFFF00 is 256 ticks before the wrap, so with 156-tick gaps the third frame lands at
    // 0xFFFFFF00 + 312, which wraps to 0x38.
    for (std::uint32_t start : {0x80000000u, 0xFFFFFF00u}) {
        UseScreen(16, 12);
        desktop->SetTickCount(start);
        presentTicks.clear();
        ASSERT_EQ(RunSaver(ClickAfter(5)), 0);
        EXPECT_EQ(presentTicks[0], start);
        for (std::size_t i = 1; i < presentTicks.size(); ++i)
            EXPECT_EQ(presentTicks[i] - presentTicks[i - 1], 156u) << "start " << start;
    }
    // Only the last run is checked: 0xFFFFFF00 + 4 × 156 wraps to 0x170.
    EXPECT_LT(presentTicks.back(), 0x1000u) << "the counter wrapped during the run";
}

// A desktop of several screens (Wayland outputs): each is frozen with its own picture at
// its own size, and all advance together, one phase per frame; input on the window ends
// them all.
TEST_F(SaverTest, EveryScreenShowsTheWaveOfItsOwnPictureInStep) {
    ScreenPicture second = headless::PatternPicture(40, 30);
    // Flips the top bit of every pixel's red channel.
    for (std::uint32_t& pixel : second.pixels) pixel ^= 0x800000;  // unlike any part of the first
    const ScreenPicture third = headless::PatternPicture(17, 61);
    // The main screen keeps the fixture's 64x48 pattern; the further screens are 40x30 and 17x61.
    desktop->AddFurtherScreen(second);
    desktop->AddFurtherScreen(third);
    const TWaveSettings settings{0, 350, 30, false};
    WriteSettingsFile(SettingsText(settings));
    std::vector<std::vector<ScreenPicture>> furtherFrames(2);
    // Further screens are numbered 1 and 2; each of their presents must follow the main screen's
    // frame of the same phase and come before the next one.
    platform->onPresentOnScreen = [&](int screen, const TBitmap& bitmap) {
        ASSERT_GE(screen, 1);
        ASSERT_LE(screen, 2);
        // The first screen's frame of this phase is shown already.
        EXPECT_EQ(furtherFrames[static_cast<std::size_t>(screen - 1)].size() + 1, frames.size());
        furtherFrames[static_cast<std::size_t>(screen - 1)].push_back(PictureOf(bitmap));
    };

    ASSERT_EQ(RunSaver(ClickAfter(3)), 0);
    ASSERT_EQ(frames.size(), 3u);
    for (int n = 1; n <= 3; ++n) {
        const auto index = static_cast<std::size_t>(n - 1);
        // Every screen uses the same settings at phase n, each applied to its own size and
        // picture.
        EXPECT_EQ(frames[index], ExpectedFrame(headless::PatternPicture(64, 48), settings, n)) << "frame " << n;
        ASSERT_EQ(furtherFrames[0].size(), 3u);
        EXPECT_EQ(furtherFrames[0][index], ExpectedFrame(second, settings, n)) << "second screen, frame " << n;
        ASSERT_EQ(furtherFrames[1].size(), 3u);
        EXPECT_EQ(furtherFrames[1][index], ExpectedFrame(third, settings, n)) << "third screen, frame " << n;
    }
    // The saver's window left every screen.
    EXPECT_TRUE(desktop->FurtherScreens()[0].shown.pixels.empty());
    EXPECT_TRUE(desktop->FurtherScreens()[1].shown.pixels.empty());
}

TEST_F(SaverTest, TwoMouseMovesAreIgnoredAndTheThirdEndsTheSaver) {
    // Two moves after frame 1 keep the saver running and the third, after frame 3, ends it, so
    // exactly three frames are drawn and the cursor count is back at 0.
    ASSERT_EQ(RunSaver([&](int frame) {
                  if (frame == 1) {
                      platform->PostMouseMove(1, 1);
                      platform->PostMouseMove(1, 2);
                  }
                  if (frame == 3) platform->PostMouseMove(1, 3);
              }),
              0);
    EXPECT_EQ(frames.size(), 3u);
    EXPECT_EQ(platform->CursorCount(), 0);
}

TEST_F(SaverTest, KeysEndTheSaverExceptTabAndShiftTab) {
    // Each modifier state sets one flag; none leaves all three false.
    const TShiftState none{}, shift{.shift = true}, ctrl{.ctrl = true}, alt{.alt = true};
    const struct {
        TKeyCode key;
        TShiftState state;
        bool ends;
    } cases[] = {
        {keys::vkTab, none, false},   {keys::vkTab, shift, false},     {keys::vkTab, ctrl, true},
        {keys::vkTab, alt, true},     {keys::vkMenu, alt, true},       {keys::vkReturn, none, true},
        {keys::vkEscape, none, true}, {keys::vkLeft, none, true},      {keys::vkF10, none, true},
        {'A', none, true},            {keys::vkShift, shift, true},    {keys::vkReturn, alt, true},
    };
    // A key that ends the saver stops it after frame 1; otherwise 'Q' after frame 2 ends it. The
    // frame count therefore tells the cases apart: only Tab and Shift+Tab keep it running, while
    // Ctrl+Tab and Alt+Tab end it.
    for (const auto& c : cases) {
        UseScreen(16, 12);
        frames.clear();
        ASSERT_EQ(RunSaver([&](int frame) {
                      if (frame == 1) platform->PostKey(c.key, c.state);
                      if (frame == 2) platform->PostKey('Q');
                  }),
                  0);
        EXPECT_EQ(frames.size(), c.ends ? 1u : 2u) << "key " << c.key << " shift " << c.state.shift
                                                   << " ctrl " << c.state.ctrl << " alt " << c.state.alt;
    }
}

TEST_F(SaverTest, AnyButtonEndsTheSaver) {
    for (TMouseButton button : {TMouseButton::mbLeft, TMouseButton::mbRight, TMouseButton::mbMiddle}) {
        UseScreen(16, 12);
        frames.clear();
        // The button is posted after every frame, but the first already ends the saver, so one
        // frame is drawn.
        ASSERT_EQ(RunSaver([&](int) { platform->PostMouseDown(button); }), 0);
        EXPECT_EQ(frames.size(), 1u);
    }
}

// Input that arrives during the wait ends it: the next frame is drawn at once and the
// input handled after it, however long the period. Moves that do not end the saver only
// bring the frame forward; the period counts from that frame's end again.
TEST_F(SaverTest, InputDuringTheWaitEndsItAndTheSaverAfterOneMoreFrame) {
    const struct {
        const char* name;
        std::int32_t speed;
        // Speed -19495 gives 505 + 19495 = 20000 ms, the 20 s period, and the int32 minimum about
        // 24.8 days. Input 50 ticks into the wait draws the next frame on that tick, hence the gap
        // 50.
        std::function<void(headless::HeadlessPlatform&, std::uint32_t at)> post;  // at: 50 ms into the wait
        std::vector<std::uint32_t> gaps;  // ticks from each frame's end to the next frame
    } cases[] = {
        {"key", 350, [](auto& p, std::uint32_t at) { p.PostKey('A', {}, at); }, {50}},
        {"key, a period of 24.8 days", std::numeric_limits<std::int32_t>::min(),
         [](auto& p, std::uint32_t at) { p.PostKey(keys::vkEscape, {}, at); }, {50}},
        {"click, a period of 24.8 days", std::numeric_limits<std::int32_t>::min(),
         [](auto& p, std::uint32_t at) { p.PostMouseDown(TMouseButton::mbRight, at); }, {50}},
        {"close box, a period of 20 s", -19495, [](auto& p, std::uint32_t at) { p.PostCloseBox(at); }, {50}},
        {"third move, a period of 20 s", -19495,
         [](auto& p, std::uint32_t at) {
             // Moves at +50, +60 and +70: each draws a frame at once and restarts the period,
             // giving gaps 50, 10 and 10, and the third move ends the saver after its frame.
             p.PostMouseMove(1, 1, at);
             p.PostMouseMove(1, 2, at + 10);
             p.PostMouseMove(1, 3, at + 20);
         },
         {50, 10, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseScreen(16, 12);
        WriteSettingsFile(SettingsText({1, c.speed, 10, false}));
        frames.clear();
        presentTicks.clear();
        ASSERT_EQ(RunSaver([&](int frame) {
                      // presentTicks[0] + 50 is 50 ticks after the first frame, inside the wait
                      // before the second.
                      if (frame == 1) c.post(*platform, presentTicks[0] + 50);
                  }),
                  0);
        std::vector<std::uint32_t> gaps;
        for (std::size_t i = 1; i < presentTicks.size(); ++i) gaps.push_back(presentTicks[i] - presentTicks[i - 1]);
        EXPECT_EQ(gaps, c.gaps);
        // Whatever ended the saver, the cursor count returns to 0.
        EXPECT_EQ(platform->CursorCount(), 0);
    }
}

TEST_F(SaverTest, EveryDispatchedCloseRequestShowsTheCursorOnce) {
    // All three inputs are posted after frame 1 and the first ends the saver, yet each close
    // request raises the count once: from -1 while hidden, three raises give 2.
    ASSERT_EQ(RunSaver([&](int) {
                  platform->PostKey('A');
                  platform->PostMouseDown(TMouseButton::mbLeft);
                  platform->PostCloseBox();
              }),
              0);
    EXPECT_EQ(frames.size(), 1u);
    EXPECT_EQ(platform->CursorCount(), 2);
}

}  // namespace
}  // namespace nuvo::testing
