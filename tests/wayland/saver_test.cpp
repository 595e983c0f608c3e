// The saver in a Wayland session of sway: the frames on every output, the input that ends
// it, outputs that come and go, the compositor going away, the signals, the instance guard,
// the start after idle time and the settings dialog.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "support/expected_frames.h"
#include "support/picture_file.h"
#include "support/settings_text.h"
#include "sway_session.h"
#include "temporary_directory.h"

namespace nuvo::wayland_test {
namespace {

using test_support::ExpectedFrames;
using test_support::SettingsText;

const std::string kFirst = "HEADLESS-1";

// A session whose first output shows the test picture at this size (as the user sees it),
// with these settings in the settings file.
struct Desktop {
    Desktop(int width, int height, const TWaveSettings& settings, const std::string& outputOption = "")
        : session(width, height) {
        if (!outputOption.empty()) session.Command("output " + kFirst + " " + outputOption);
        const bool turned = outputOption.find("transform 90") != std::string::npos;
        picture = headless::PatternPicture(turned ? height : width, turned ? width : height);
        session.ShowPicture(kFirst, picture);
        test_support::WriteBytes(session.SettingsFile(), SettingsText(settings));
    }

    // Starts the saver and waits until it covers the first output.
    std::unique_ptr<ChildProcess> StartSaver(const std::vector<std::string>& overrides = {}) {
        auto saver = session.StartProgram({"/s"}, overrides);
        const bool covered = WaitUntil(
            [&] {
                const Picture shown = session.Capture(kFirst);
                return !shown.pixels.empty() && shown != picture;
            },
            10s);
        EXPECT_TRUE(covered) << "the saver did not cover " << kFirst;
        return saver;
    }

    SwaySession session;
    Picture picture;
};

// Settings whose frames follow each other quickly, so that a few looks see different ones.
constexpr TWaveSettings kBrisk{.detailLevel = 1, .speed = 400, .amplitude = 20};
// A pause of 20 s between frames (505 - speed ms): input must not wait for its end.
constexpr TWaveSettings kLongPause{.detailLevel = 1, .speed = 505 - 20000, .amplitude = 20};

// Waits for the output to show a frame of a phase after `after`; fails the test (with the
// picture saved beside the session) if none comes.
int NextPhaseShown(SwaySession& session, const std::string& output, ExpectedFrames& frames, int after,
                   const char* caseName) {
    Picture shown;
    int found = 0;
    WaitUntil(
        [&] {
            shown = session.Capture(output);
            found = frames.PhaseShown(shown, after + 1, 1000).value_or(0);
            return found != 0;
        },
        3s);
    if (found == 0) {
        const auto file = session.Home().parent_path() / (std::string("nuvo_sway_") + caseName + ".ppm");
        test_support::SavePicture(shown, file);
        ADD_FAILURE() << output << " shows no frame after phase " << after << " (saved as " << file << ")";
    }
    return found;
}

struct FrameCase {
    const char* name;
    int width;  // the output's mode
    int height;
    const char* outputOption;  // sway's option for the output, "" for none
    TWaveSettings settings;
};

class SaverFrames : public ::testing::TestWithParam<FrameCase> {};

// Every frame on the output is, pixel for pixel, the composed frame of some phase of the
// picture shown before the start, in device pixels as the user sees them, and the phases
// move on between looks.
TEST_P(SaverFrames, OutputShowsTheComposedFramesOfItsFrozenPicture) {
    const FrameCase& c = GetParam();
    Desktop desktop(c.width, c.height, c.settings, c.outputOption);
    auto saver = desktop.StartSaver();
    ExpectedFrames frames(desktop.picture, c.settings);
    int phase = 0;
    for (int look = 0; look < 3 && !HasFailure(); ++look) {
        phase = NextPhaseShown(desktop.session, kFirst, frames, phase, c.name);
    }
    desktop.session.Type({"-k", "a"});
    EXPECT_EQ(saver->WaitForExit(5s), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sway, SaverFrames,
    ::testing::Values(
        FrameCase{"Fine", 640, 480, "", {.detailLevel = 0, .speed = 400, .amplitude = 10}},
        FrameCase{"Standard", 640, 480, "", {.detailLevel = 1, .speed = 400, .amplitude = 35}},
        FrameCase{"Coarse", 640, 480, "", {.detailLevel = 2, .speed = 400, .amplitude = 5}},
        FrameCase{"FineVertical", 640, 480, "", {.detailLevel = 0, .speed = 400, .amplitude = 10, .vertical = true}},
        FrameCase{"StandardVertical", 640, 480, "",
                  {.detailLevel = 1, .speed = 400, .amplitude = 10, .vertical = true}},
        FrameCase{"CoarseVertical", 640, 480, "", {.detailLevel = 2, .speed = 400, .amplitude = 10, .vertical = true}},
        FrameCase{"OddSize", 333, 217, "", {.detailLevel = 0, .speed = 400, .amplitude = 20}},
        FrameCase{"ScaleTwo", 640, 480, "scale 2", {.detailLevel = 1, .speed = 400, .amplitude = 20}},
        FrameCase{"QuarterTurn", 640, 480, "transform 90", {.detailLevel = 1, .speed = 400, .amplitude = 20}},
        FrameCase{"QuarterTurnVertical", 640, 480, "transform 90",
                  {.detailLevel = 0, .speed = 400, .amplitude = 10, .vertical = true}}),
    [](const auto& row) { return std::string(row.param.name); });

// Each output waves its own picture at its own size; one frame loop moves both on.
TEST(SaverOutputs, TwoOutputsOfDifferentSizesAdvanceTogether) {
    // Half a second between frames: both outputs are read within one frame most times.
    const TWaveSettings settings{.detailLevel = 1, .speed = 5, .amplitude = 20};
    Desktop desktop(640, 480, settings);
    const std::string second = desktop.session.AddOutput(320, 240);
    const Picture secondPicture = headless::PatternPicture(320, 240);
    desktop.session.ShowPicture(second, secondPicture);
    auto saver = desktop.StartSaver();
    ExpectedFrames firstFrames(desktop.picture, settings);
    ExpectedFrames secondFrames(secondPicture, settings);
    int phase = 0;
    for (int look = 0; look < 2 && !HasFailure(); ++look) {
        phase = NextPhaseShown(desktop.session, kFirst, firstFrames, phase, "TwoOutputsFirst");
        const int secondPhase = NextPhaseShown(desktop.session, second, secondFrames, phase - 1, "TwoOutputsSecond");
        EXPECT_LE(secondPhase - phase, 1) << "the second output is ahead of the first";
    }
    desktop.session.Type({"-k", "a"});
    EXPECT_EQ(saver->WaitForExit(5s), 0);
}

// An output switched off while the saver runs loses its surface and the other goes on; an
// output plugged in is covered black.
TEST(SaverOutputs, RemovedOutputLeavesTheOthersRunningAndAnAddedOneIsCoveredBlack) {
    Desktop desktop(640, 480, kBrisk);
    const std::string second = desktop.session.AddOutput(320, 240);
    auto saver = desktop.StartSaver();
    desktop.session.Command("output " + second + " disable");
    ExpectedFrames frames(desktop.picture, kBrisk);
    const int phase = NextPhaseShown(desktop.session, kFirst, frames, 0, "AfterRemoval");
    NextPhaseShown(desktop.session, kFirst, frames, phase, "AfterRemoval");
    EXPECT_TRUE(saver->Running());

    // The new output shows sway's grey background until the saver covers it.
    const std::string added = desktop.session.AddOutput(320, 240);
    const bool black = WaitUntil(
        [&] {
            const Picture shown = desktop.session.Capture(added);
            return !shown.pixels.empty() &&
                   std::all_of(shown.pixels.begin(), shown.pixels.end(), [](std::uint32_t p) { return p == 0; });
        },
        5s);
    EXPECT_TRUE(black) << added << " was not covered black";
    desktop.session.Type({"-k", "a"});
    EXPECT_EQ(saver->WaitForExit(5s), 0);
}

struct KeyCase {
    const char* name;
    std::vector<std::string> keys;  // as wtype takes them
    bool ends;
};

class SaverKeys : public ::testing::TestWithParam<KeyCase> {};

// wtype's virtual keyboard brings a keymap of its own, where keys sit on other codes than on
// a standard layout: the saver must read them through the keymap the compositor sends. A
// modifier is held as a real keyboard holds it: its key down and the modifier state.
// Each wtype run is a keyboard that comes and goes, which the saver must follow.
TEST_P(SaverKeys, EndTheSaverOrNot) {
    const KeyCase& c = GetParam();
    Desktop desktop(320, 240, kBrisk);
    auto saver = desktop.StartSaver();
    desktop.session.Type(c.keys);
    if (c.ends) {
        EXPECT_EQ(saver->WaitForExit(3s), 0);
        EXPECT_TRUE(WaitUntil([&] { return desktop.session.Capture(kFirst) == desktop.picture; }, 3s))
            << "the desktop did not come back";
    } else {
        std::this_thread::sleep_for(1s);
        EXPECT_TRUE(saver->Running());
        desktop.session.Type({"-k", "a"});
        EXPECT_EQ(saver->WaitForExit(3s), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sway, SaverKeys,
    ::testing::Values(KeyCase{"Tab", {"-k", "Tab"}, false},
                      KeyCase{"ShiftTab", {"-M", "shift", "-P", "Shift_L", "-k", "Tab", "-p", "Shift_L", "-m", "shift"}, false},
                      KeyCase{"TabTwiceThenShiftTab",
                              {"-k", "Tab", "-k", "Tab", "-M", "shift", "-P", "Shift_L", "-k", "Tab", "-p", "Shift_L",
                               "-m", "shift"},
                              false},
                      KeyCase{"Letter", {"-k", "a"}, true},
                      KeyCase{"LoneShift", {"-M", "shift", "-P", "Shift_L", "-p", "Shift_L", "-m", "shift"}, true},
                      KeyCase{"Escape", {"-k", "Escape"}, true},
                      KeyCase{"ControlTab", {"-M", "ctrl", "-P", "Control_L", "-k", "Tab", "-p", "Control_L", "-m", "ctrl"}, true},
                      KeyCase{"AltTab", {"-M", "alt", "-P", "Alt_L", "-k", "Tab", "-p", "Alt_L", "-m", "alt"}, true}),
    [](const auto& row) { return std::string(row.param.name); });

// The pointer device appears only once the saver covers the output: the saver takes a seat
// that gains a pointer, and the software cursor stays out of the frozen picture.
TEST(SaverPointer, AClickEndsIt) {
    Desktop desktop(320, 240, kBrisk);
    auto saver = desktop.StartSaver();
    desktop.session.Point({"click"});
    EXPECT_EQ(saver->WaitForExit(3s), 0);
}

// One device all along: a pointer that goes and comes back enters the surface anew.
TEST(SaverPointer, TwoMovesDoNotEndItAndTheThirdDoes) {
    Desktop desktop(320, 240, kBrisk);
    auto saver = desktop.StartSaver();
    auto pointer = desktop.session.PointUntilHold({"move", "10", "10", "move", "10", "10", "hold", "move", "10", "10"});
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(saver->Running());
    kill(pointer->Pid(), SIGUSR1);
    EXPECT_EQ(pointer->WaitForExit(3s), 0);
    EXPECT_EQ(saver->WaitForExit(3s), 0);
}

struct CursorCase {
    const char* name;
    std::vector<std::string> moves;  // as nuvo_test_pointer takes them; fewer than three
};

class CursorOverTheSaver : public ::testing::TestWithParam<CursorCase> {};

// Headless sway draws its software cursor into the outputs' pictures unless the surface
// under it hides it: once the pointer has moved, without ending the saver, the output still
// shows exactly the composed frames.
TEST_P(CursorOverTheSaver, StaysHiddenAfterMovesThatDoNotEndIt) {
    Desktop desktop(320, 240, kBrisk);
    auto saver = desktop.StartSaver();
    std::vector<std::string> actions = GetParam().moves;
    actions.push_back("hold");
    auto pointer = desktop.session.PointUntilHold(actions);
    ExpectedFrames frames(desktop.picture, kBrisk);
    int phase = 0;
    for (int look = 0; look < 2 && !HasFailure(); ++look) {
        phase = NextPhaseShown(desktop.session, kFirst, frames, phase, GetParam().name);
    }
    EXPECT_TRUE(saver->Running());
    kill(pointer->Pid(), SIGUSR1);
    EXPECT_EQ(pointer->WaitForExit(3s), 0);
    desktop.session.Type({"-k", "a"});
    EXPECT_EQ(saver->WaitForExit(3s), 0);
}

INSTANTIATE_TEST_SUITE_P(Sway, CursorOverTheSaver,
                         ::testing::Values(CursorCase{"OneMove", {"move", "40", "30"}},
                                           CursorCase{"TwoMoves", {"move", "40", "30", "move", "60", "50"}}),
                         [](const auto& row) { return std::string(row.param.name); });

struct PauseCase {
    const char* name;
    std::function<void(Desktop&, ChildProcess&)> act;
};

class DuringALongPause : public ::testing::TestWithParam<PauseCase> {};

// The wait between frames wakes for input and signals: nobody waits out 20 s.
TEST_P(DuringALongPause, InputOrASignalEndsTheSaverAtOnce) {
    Desktop desktop(320, 240, kLongPause);
    auto saver = desktop.StartSaver();
    GetParam().act(desktop, *saver);
    EXPECT_EQ(saver->WaitForExit(3s), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sway, DuringALongPause,
    ::testing::Values(
        PauseCase{"Key", [](Desktop& d, ChildProcess&) { d.session.Type({"-k", "a"}); }},
        PauseCase{"Click", [](Desktop& d, ChildProcess&) { d.session.Point({"click"}); }},
        PauseCase{"Terminate", [](Desktop&, ChildProcess& saver) { kill(saver.Pid(), SIGTERM); }},
        PauseCase{"Interrupt", [](Desktop&, ChildProcess& saver) { kill(saver.Pid(), SIGINT); }},
        PauseCase{"HangUp", [](Desktop&, ChildProcess& saver) { kill(saver.Pid(), SIGHUP); }}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SaverCompositor, GoingAwayEndsTheSaverWithStatusOneWithinASecond) {
    Desktop desktop(320, 240, kLongPause);
    auto saver = desktop.StartSaver();
    desktop.session.KillCompositor();
    EXPECT_EQ(saver->WaitForExit(1s), 1);
}

// DISPLAY names an X server that is not there, as a session without Xwayland may leave
// it: the saver still runs on Wayland.
TEST(SaverStart, RunsOnWaylandEvenWithDisplaySet) {
    Desktop desktop(320, 240, kBrisk);
    auto saver = desktop.StartSaver({"DISPLAY=:59"});
    ExpectedFrames frames(desktop.picture, kBrisk);
    NextPhaseShown(desktop.session, kFirst, frames, 0, "DisplaySet");
    desktop.session.Type({"-k", "a"});
    EXPECT_EQ(saver->WaitForExit(3s), 0);
}

class InstanceGuard : public ::testing::TestWithParam<const char*> {};

// While a saver runs, a further start of either mode ends at once and leaves it running.
TEST_P(InstanceGuard, SecondStartEndsAtOnceWhileASaverRuns) {
    Desktop desktop(320, 240, kBrisk);
    auto saver = desktop.StartSaver();
    auto second = desktop.session.StartProgram({GetParam()});
    EXPECT_EQ(second->WaitForExit(3s), 0);
    EXPECT_TRUE(saver->Running());
    ExpectedFrames frames(desktop.picture, kBrisk);
    NextPhaseShown(desktop.session, kFirst, frames, 0, "Guard");
    desktop.session.Type({"-k", "a"});
    EXPECT_EQ(saver->WaitForExit(3s), 0);
}

INSTANTIATE_TEST_SUITE_P(Sway, InstanceGuard, ::testing::Values("/s", "/c"),
                         [](const auto& row) { return std::string(row.param + 1); });

struct CrossGuardCase {
    const char* name;
    bool firstOnX11;  // the running instance is on the X server, the second start on sway
    const char* first;
    const char* second;
};

class GuardAcrossProtocols : public ::testing::TestWithParam<CrossGuardCase> {};

// A session with both, where every program sees DISPLAY and WAYLAND_DISPLAY and shares the
// session's runtime directory; QT_QPA_PLATFORM=xcb keeps a start on X11. Whichever protocol
// the running instance is on, a start on the other ends at once.
TEST_P(GuardAcrossProtocols, SecondStartOnTheOtherProtocolEndsAtOnce) {
    const CrossGuardCase& c = GetParam();
    Desktop desktop(320, 240, kBrisk);
    XServerBeside x11;
    const std::vector<std::string> onX11{"DISPLAY=" + x11.DisplayName(), "QT_QPA_PLATFORM=xcb"};
    const std::vector<std::string> onWayland{"DISPLAY=" + x11.DisplayName()};
    std::unique_ptr<ChildProcess> running;
    if (c.firstOnX11) {
        running = desktop.session.StartProgram({c.first}, onX11);
        const char* windowClass = std::string(c.first) == "/s" ? "TMorlaptFMI" : "TMorlaptCNF";
        const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
        const bool shown = WaitUntil(
            [&] {
                ChildProcess search({"xdotool", "search", "--class", windowClass}, desktop.session.Environment(onX11),
                                    quiet);
                return search.WaitForExit(5s) == 0;
            },
            10s);
        close(quiet);
        ASSERT_TRUE(shown) << "no " << windowClass << " window on " << x11.DisplayName();
    } else {
        running = desktop.StartSaver(onWayland);
    }
    auto second = desktop.session.StartProgram({c.second}, c.firstOnX11 ? onWayland : onX11);
    EXPECT_EQ(second->WaitForExit(3s), 0);
    EXPECT_TRUE(running->Running());
    running->Terminate(3s);
    EXPECT_EQ(running->WaitForExit(0ms), 0);
}

INSTANTIATE_TEST_SUITE_P(Sway, GuardAcrossProtocols,
                         ::testing::Values(CrossGuardCase{"X11SaverThenWaylandSaver", true, "/s", "/s"},
                                           CrossGuardCase{"X11SaverThenWaylandDialog", true, "/s", "/c"},
                                           CrossGuardCase{"X11DialogThenWaylandSaver", true, "/c", "/s"},
                                           CrossGuardCase{"WaylandSaverThenX11Saver", false, "/s", "/s"},
                                           CrossGuardCase{"WaylandSaverThenX11Dialog", false, "/s", "/c"}),
                         [](const auto& row) { return std::string(row.param.name); });

// swayidle runs the unchanged command line after a second without input; a key gives the
// desktop back.
TEST(SaverIdleStart, SwayidleStartsItAfterIdleTime) {
    Desktop desktop(320, 240, kBrisk);
    auto idle = desktop.session.StartClient(
        {"swayidle", "timeout", "1", std::string("exec ") + NUVO_K48_PROGRAM + " /s"});
    const bool covered = WaitUntil([&] { return desktop.session.Capture(kFirst) != desktop.picture; }, 10s);
    EXPECT_TRUE(covered) << "swayidle did not start the saver";
    ExpectedFrames frames(desktop.picture, kBrisk);
    NextPhaseShown(desktop.session, kFirst, frames, 0, "Idle");
    desktop.session.Type({"-k", "a"});
    EXPECT_TRUE(WaitUntil([&] { return desktop.session.Capture(kFirst) == desktop.picture; }, 3s))
        << "the desktop did not come back";
    // A saver swayidle starts again ends with the compositor at the end of the test.
    idle->Terminate(3s);
}

// The dialog on Qt's Wayland platform: values outside the ranges shown clamped, and Enter
// (OK) stores the clamped values.
TEST(Dialog, EnterWritesTheClampedValuesOnWayland) {
    SwaySession session(800, 600);
    test_support::WriteBytes(session.SettingsFile(), SettingsText(7, 900, 99, 2));
    auto dialog = session.StartProgram({"/c"}, {"QT_QPA_PLATFORM"});
    ASSERT_TRUE(WaitUntil([&] { return session.Tree().find("\"設定") != std::string::npos; }, 10s))
        << "no dialog window in sway's tree";
    session.Type({"-k", "Return"});
    EXPECT_EQ(dialog->WaitForExit(5s), 0);
    EXPECT_EQ(test_support::ReadBytes(session.SettingsFile()), SettingsText(2, 500, 35, 1));
}

}  // namespace
}  // namespace nuvo::wayland_test
