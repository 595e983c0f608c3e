// The desktop portal on a headless GNOME session: the picture a known desktop gives, the
// permission the saver never asks for, the dialog's prompt on OK.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gnome/gnome_session.h"
#include "platform/portal/screenshot_portal.h"
#include "qt/x_session.h"
#include "support/expected_frames.h"

namespace nuvo::gnome_test {
namespace {

constexpr unsigned kReturnKeysym = 0xff0d;
constexpr unsigned kTabKeysym = 0xff09;
constexpr unsigned kLetterAKeysym = 0x61;

// The outputs as the shell lays them out: logical rectangles and scales.
std::vector<portal::OutputArea> Outputs(GnomeSession& session) {
    const int count = std::stoi(session.Eval("global.display.get_n_monitors()"));
    std::vector<portal::OutputArea> outputs;
    for (int i = 0; i < count; ++i) {
        const std::string index = std::to_string(i);
        const std::string geometry = session.Eval(
            "let g = global.display.get_monitor_geometry(" + index + "); [g.x, g.y, g.width, g.height, " +
            "global.display.get_monitor_scale(" + index + ")].join(' ')");
        portal::OutputArea output{"monitor " + index, {}, 1};
        std::sscanf(geometry.c_str(), "\"%d %d %d %d %d\"", &output.logical.left, &output.logical.top,
                    &output.logical.width, &output.logical.height, &output.scale);
        outputs.push_back(output);
    }
    return outputs;
}

Picture Part(const Picture& desktop, const portal::OutputArea& output) {
    const portal::Picture part = portal::CutOutput({desktop.width, desktop.height, desktop.pixels}, output);
    return {part.width, part.height, part.pixels};
}

// Equal pictures, or where the first difference lies and how many pixels differ.
::testing::AssertionResult SamePicture(const Picture& seen, const Picture& expected) {
    if (seen.width != expected.width || seen.height != expected.height)
        return ::testing::AssertionFailure() << seen.width << "x" << seen.height << " instead of "
                                             << expected.width << "x" << expected.height;
    std::size_t differing = 0;
    std::size_t first = 0;
    for (std::size_t i = seen.pixels.size(); i-- > 0;) {
        if (seen.pixels[i] != expected.pixels[i]) {
            ++differing;
            first = i;
        }
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    const int width = expected.width;
    return ::testing::AssertionFailure()
           << differing << " pixels differ, the first at (" << first % width << ", " << first / width
           << "): " << std::hex << seen.pixels[first] << " instead of " << expected.pixels[first];
}

// The pattern on every output, as the fixture shows it.
bool PatternOnEveryOutput(const Picture& screen, const std::vector<portal::OutputArea>& outputs) {
    const Picture pattern = headless::PatternPicture(screen.width, screen.height);
    for (const portal::OutputArea& output : outputs)
        if (Part(screen, output) != Part(pattern, output)) return false;
    return true;
}

// The fixture's picture on every output, shown once the shell's own screenshot shows it.
std::unique_ptr<ChildProcess> ShowPattern(GnomeSession& session) {
    auto client = std::make_unique<ChildProcess>(std::vector<std::string>{BuiltProgram(NUVO_GNOME_PICTURE_PROGRAM)},
                                                 session.Environment());
    const std::vector<portal::OutputArea> outputs = Outputs(session);
    Picture screen;
    const bool shown = qt_test::WaitUntil(
        [&] {
            screen = session.Screenshot();
            return PatternOnEveryOutput(screen, outputs);
        },
        10s);
    if (!shown) {
        const auto saved = std::filesystem::temp_directory_path() / "nuvo_k48_gnome_screen.ppm";
        qt_test::SavePicture(screen, saved);
        throw std::runtime_error("the test picture did not appear; the screen is in " + saved.string());
    }
    return client;
}

std::vector<std::string> Entries(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    return names;
}

// The outputs of the cases that run on several layouts.
const struct Layout {
    const char* name;
    std::vector<std::string> monitors;
} kLayouts[] = {
    {"one output", {"640x480"}},
    {"two outputs", {"640x480", "320x240"}},
};

TEST(GnomePortalTest, WithThePermissionEachOutputGetsThePictureItShowsAndNoFileStays) {
    for (const Layout& c : kLayouts) {
        SCOPED_TRACE(c.name);
        GnomeSession session(c.monitors);
        const auto client = ShowPattern(session);
        session.GrantScreenshotPermission();
        session.EnterEnvironment();
        const std::vector<portal::OutputArea> outputs = Outputs(session);
        ASSERT_EQ(outputs.size(), c.monitors.size());
        const portal::OutputPictures captured = portal::CaptureOutputs(outputs);
        EXPECT_EQ(captured.failure, "");
        const Picture screen = session.Screenshot();
        ASSERT_EQ(captured.pictures.size(), outputs.size());
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            const portal::Picture& picture = captured.pictures[i];
            EXPECT_TRUE(SamePicture({picture.width, picture.height, picture.pixels}, Part(screen, outputs[i])))
                << outputs[i].name;
        }
        EXPECT_EQ(Entries(session.Pictures()), std::vector<std::string>{});
        EXPECT_EQ(session.ModalCount(), 0);
    }
}

TEST(GnomePortalTest, WithoutThePermissionThePictureIsBlackWithAReasonAndNobodyIsAsked) {
    GnomeSession session({"640x480"});
    const auto client = ShowPattern(session);
    session.EnterEnvironment();
    const portal::OutputPictures captured = portal::CaptureOutputs(Outputs(session));
    EXPECT_NE(captured.failure.find("nuvo_k48 /c"), std::string::npos) << captured.failure;
    ASSERT_EQ(captured.pictures.size(), 1u);
    EXPECT_EQ(captured.pictures[0].width, 640);
    EXPECT_EQ(captured.pictures[0].height, 480);
    EXPECT_EQ(captured.pictures[0].pixels, std::vector<std::uint32_t>(640 * 480, 0));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(session.ModalCount(), 0);
    EXPECT_EQ(session.ScreenshotPermission(), std::vector<std::string>{});
    EXPECT_EQ(Entries(session.Pictures()), std::vector<std::string>{});
}

// GNOME's portal leaves its file in the user's Pictures folder; ours goes with the request.
TEST(GnomePortalTest, TheScreenshotFileIsInPicturesUntilItIsRead) {
    GnomeSession session({"640x480"});
    session.GrantScreenshotPermission();
    session.EnterEnvironment();
    std::filesystem::path path;
    {
        const portal::ScreenshotFile file = portal::RequestScreenshot(portal::kSaverPortalTimeout);
        path = file.Path();
        EXPECT_EQ(path.parent_path(), session.Pictures());
        EXPECT_TRUE(std::filesystem::is_regular_file(path));
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A prompt nobody answers keeps the request open: past the wait it counts as refused.
TEST(GnomePortalTest, ARequestNotAnsweredInTimeIsRefused) {
    GnomeSession session({"640x480"});
    session.EnterEnvironment();
    try {
        portal::RequestScreenshot(2s);
        ADD_FAILURE() << "a screenshot nobody allowed";
    } catch (const portal::PortalError& error) {
        EXPECT_NE(std::string(error.what()).find("within 2 s"), std::string::npos) << error.what();
    }
    EXPECT_EQ(session.ScreenshotPermission(), std::vector<std::string>{});
}

TEST(GnomePortalTest, OkInTheDialogAsksOnceAndTheAnswerIsStored) {
    GnomeSession session({"640x480"});
    session.StartInput();
    const auto dialogFocused = [&] {
        return session.Eval("global.get_window_actors().some(a => a.meta_window.get_wm_class() == 'nuvo_k48' "
                            "&& a.meta_window.has_focus())") == "true";
    };
    const auto openDialogAndPressEnter = [&] {
        auto dialog = std::make_unique<ChildProcess>(std::vector<std::string>{BuiltProgram(NUVO_K48_PROGRAM), "/c"},
                                                     session.Environment());
        EXPECT_TRUE(qt_test::WaitUntil(dialogFocused, 10s)) << "no dialog";
        session.PressKey(kReturnKeysym);
        return dialog;
    };

    auto dialog = openDialogAndPressEnter();
    ASSERT_TRUE(qt_test::WaitUntil([&] { return session.ModalCount() == 1; }, 10s)) << "no prompt";
    EXPECT_EQ(session.Eval("global.get_window_actors().length"), "1") << "the dialog went before the answer";
    EXPECT_TRUE(dialog->Running());
    // The prompt's focus starts on Deny; Allow is the next button.
    session.PressKey(kTabKeysym);
    session.PressKey(kReturnKeysym);
    EXPECT_EQ(dialog->WaitForExit(10s), 0);
    EXPECT_EQ(session.ScreenshotPermission(), std::vector<std::string>{"yes"});
    EXPECT_EQ(session.ModalCount(), 0);
    EXPECT_EQ(Entries(session.Pictures()), std::vector<std::string>{});
    EXPECT_TRUE(std::filesystem::exists(session.Home() / ".config" / "nuvo_k48.ini"));

    // Allowed once, OK asks nothing more.
    dialog = openDialogAndPressEnter();
    EXPECT_EQ(dialog->WaitForExit(10s), 0);
    EXPECT_EQ(session.ModalCount(), 0);
    EXPECT_EQ(Entries(session.Pictures()), std::vector<std::string>{});
}

// nuvo_k48 /s in the session, its standard error going to `errors`.
std::unique_ptr<ChildProcess> StartSaver(GnomeSession& session, const std::filesystem::path& errors) {
    return std::make_unique<ChildProcess>(
        std::vector<std::string>{"sh", "-c", "exec \"$0\" /s 2>\"$1\"", BuiltProgram(NUVO_K48_PROGRAM), errors.string()},
        session.Environment());
}

TEST(GnomeSaverTest, WithThePermissionEveryOutputShowsTheWaveOfItsPictureAndAKeyEndsIt) {
    for (const Layout& c : kLayouts) {
        SCOPED_TRACE(c.name);
        GnomeSession session(c.monitors);
        const auto client = ShowPattern(session);
        session.GrantScreenshotPermission();
        session.StartInput();
        const std::vector<portal::OutputArea> outputs = Outputs(session);
        const Picture before = session.Screenshot();
        const auto errors = session.Home() / "errors.txt";
        const auto saver = StartSaver(session, errors);
        for (const portal::OutputArea& output : outputs) {
            test_support::ExpectedFrames frames(Part(before, output), TWaveSettings{});
            std::optional<int> phase;
            EXPECT_TRUE(qt_test::WaitUntil(
                [&] { return (phase = frames.PhaseShown(Part(session.Screenshot(), output), 1, 300)).has_value(); },
                10s))
                << output.name;
        }
        EXPECT_EQ(Entries(session.Pictures()), std::vector<std::string>{});
        EXPECT_TRUE(saver->Running());
        session.PressKey(kLetterAKeysym);
        EXPECT_EQ(saver->WaitForExit(5s), 0);
        EXPECT_EQ(FileText(errors), "");
    }
}

TEST(GnomeSaverTest, WithoutThePermissionThePictureIsBlackWithOneLineAndNoPrompt) {
    GnomeSession session({"640x480"});
    const auto client = ShowPattern(session);
    session.StartInput();
    const auto errors = session.Home() / "errors.txt";
    const auto saver = StartSaver(session, errors);
    const Picture black{640, 480, std::vector<std::uint32_t>(640 * 480, 0)};
    EXPECT_TRUE(qt_test::WaitUntil([&] { return session.Screenshot() == black; }, 10s));
    EXPECT_EQ(session.ModalCount(), 0);
    const std::string text = FileText(errors);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find("nuvo_k48 /c"), std::string::npos) << text;
    EXPECT_TRUE(saver->Running());
    session.PressKey(kLetterAKeysym);
    EXPECT_EQ(saver->WaitForExit(5s), 0);
    EXPECT_EQ(session.ScreenshotPermission(), std::vector<std::string>{});
}

// Moves of the pointer well apart: mutter merges the motions of one frame, and a loaded
// machine stretches its frames.
void MovePointerTimes(GnomeSession& session, int moves) {
    for (int i = 0; i < moves; ++i) {
        session.MovePointer(10, 10);
        std::this_thread::sleep_for(300ms);
    }
}

// Further moves until the saver ends, at most `moves`: where mutter still merged two of the
// moves before, the saver needs one more.
void MovePointerUntilEnded(GnomeSession& session, ChildProcess& saver, int moves) {
    for (int i = 0; i < moves && saver.Running(); ++i) MovePointerTimes(session, 1);
}

// The user's input on the saver: a click ends it; Tab keeps it, and so do the pointer's
// entering and two moves, while further moves end it. Mutter tells a window that appeared
// under a still pointer of it only with the pointer's next move: an enter and a motion at
// the same spot, which is no move of the saver's. Input that keeps the saver is followed by
// input that ends it, so a case passes only if its input arrived. A session per case: input
// that ended one saver leaves nothing for the next.
TEST(GnomeSaverTest, InputEndsItOrNot) {
    const struct {
        const char* name;
        std::function<void(GnomeSession&)> act;
        std::function<void(GnomeSession&, ChildProcess&)> end;  // after input that keeps it; none where it ends
    } cases[] = {
        {"a click", [](GnomeSession& s) { s.Click(); }, nullptr},
        {"the entering move and two moves, then the third", [](GnomeSession& s) { MovePointerTimes(s, 3); },
         [](GnomeSession& s, ChildProcess& saver) { MovePointerUntilEnded(s, saver, 3); }},
        {"Tab, then a letter", [](GnomeSession& s) { s.PressKey(kTabKeysym); },
         [](GnomeSession& s, ChildProcess&) { s.PressKey(kLetterAKeysym); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GnomeSession session({"640x480"});
        const auto client = ShowPattern(session);
        session.GrantScreenshotPermission();
        session.StartInput();
        const auto errors = session.Home() / "errors.txt";
        const Picture before = session.Screenshot();
        const auto saver = StartSaver(session, errors);
        ASSERT_TRUE(qt_test::WaitUntil([&] { return session.Screenshot() != before; }, 10s)) << "no saver";
        c.act(session);
        if (c.end) {
            std::this_thread::sleep_for(1s);
            EXPECT_TRUE(saver->Running());
            c.end(session, *saver);
        }
        EXPECT_EQ(saver->WaitForExit(5s), 0);
        EXPECT_EQ(FileText(errors), "");
    }
}

}  // namespace
}  // namespace nuvo::gnome_test
