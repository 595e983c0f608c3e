// The program's entry on the headless desktop: modes, the instance guard, exit status.
#include <stdexcept>

#include "headless_fixture.h"
#include "support/no_mode_arguments.h"
#include "ui/application.h"

namespace nuvo::testing {
namespace {

// Runs the program against the headless desktop and counts the windows it shows.
class ProgramTest : public HeadlessTest {
protected:
    // Watches whether the program ever creates or shows a window.
    void WatchWindows() {
        // Each show of a window on this platform adds one to windowsShown, so a nonzero count
        // means some window appeared.
        platform->onShowWindow = [&](headless::WindowHandle) { ++windowsShown; };
    }
    int windowsShown = 0;
};

TEST_F(ProgramTest, ArgumentsWithoutAModeEndAtOnceWithoutAWindow) {
    // The fixture is set up again for each row, so every row starts with a fresh screen and window
    // counter.
    for (const test_support::NoModeArguments& row : test_support::kNoModeArguments) {
        SCOPED_TRACE(row.name);
        const std::string arguments = test_support::WindowsArguments(row.arguments);
        UseScreen(16, 12);
        WatchWindows();
        // With no arguments the line is just the program's name, with no trailing space.
        EXPECT_EQ(Run(arguments.empty() ? "nuvo_k48.scr" : "nuvo_k48.scr " + arguments), 0);
        EXPECT_EQ(windowsShown, 0);
        EXPECT_EQ(platform->CursorCount(), 0);
        EXPECT_TRUE(desktop->messageBoxes.empty());
        // None of these rows may write a settings file.
        EXPECT_FALSE(std::filesystem::exists(SettingsPath()));
    }
}

TEST_F(ProgramTest, QuotedAndEmptyPairArgumentsStartTheSaver) {
    // Covers a quoted mode, an empty quoted argument before the mode, and a quoted path with
    // spaces. In the last one "-s /c" still starts the saver, so the earlier mode wins.
    for (const char* line : {"nuvo_k48.scr \"/s\"", "nuvo_k48.scr \"\" /s", "\"C:\\My Savers\\nuvo_k48.scr\" -s /c"}) {
        UseScreen(16, 12);
        int frames = 0;
        // Posting a key from inside the first present ends the saver, so exactly one frame is
        // counted.
        platform->onPresent = [&](const TBitmap&, std::uint32_t) {
            ++frames;
            platform->PostKey('A');
        };
        EXPECT_EQ(Run(line), 0) << line;
        EXPECT_EQ(frames, 1) << line;
    }
}

TEST_F(ProgramTest, AWindowOfAnEarlierInstanceStopsEveryStart) {
    // A window of either class already on the desktop stops every mode, and no window or cursor is
    // created.
    for (const char* className : {"TMorlaptFMI", "TMorlaptCNF"}) {
        for (const char* line : {"nuvo_k48.scr /s", "nuvo_k48.scr /c", "nuvo_k48.scr"}) {
            UseScreen(16, 12);
            desktop->AddForeignWindow(className);
            WatchWindows();
            EXPECT_EQ(Run(line), 0) << className << " " << line;
            EXPECT_EQ(windowsShown, 0) << className << " " << line;
            EXPECT_EQ(platform->CursorCount(), 0) << className << " " << line;
        }
    }
}

TEST_F(ProgramTest, ASecondInstanceEndsAtOnceWhileTheSaverOrTheDialogRuns) {
    // A second program on the same desktop, started while the first one runs.
    const auto secondInstance = [&](const char* line) {
        // The second instance shares the first one's desktop and profile directory but has its own
        // platform, so its shown windows are counted apart.
        headless::HeadlessPlatform second(*desktop, profileDir);
        int shown = 0;
        second.onShowWindow = [&](headless::WindowHandle) { ++shown; };
        const int status = RunProgram(second, CommandLine::FromRawText(line));
        return std::pair{status, shown};
    };
    std::vector<std::pair<int, int>> results;
    // Two second instances are started from the saver's first frame. One more is started while the
    // dialog waits for input. All three must end with status 0 and no window.
    platform->onPresent = [&](const TBitmap&, std::uint32_t) {
        results.push_back(secondInstance("nuvo_k48.scr /c"));
        results.push_back(secondInstance("nuvo_k48.scr /s"));
        platform->PostKey('A');
    };
    ASSERT_EQ(Run("nuvo_k48.scr /s"), 0);

    platform->onWaitForInput = [&] {
        results.push_back(secondInstance("nuvo_k48.scr /s"));
        platform->PostKey(keys::vkEscape);
    };
    ASSERT_EQ(Run("nuvo_k48.scr /c"), 0);
    EXPECT_EQ(results, (std::vector<std::pair<int, int>>(3, {0, 0})));
}

TEST_F(ProgramTest, AnErrorThatEscapesTheFrameLoopIsShownAndEndsWithStatusOne) {
    // The error comes out of the frame loop on the first present.
    platform->onPresent = [](const TBitmap&, std::uint32_t) { throw std::runtime_error("display lost"); };
    EXPECT_EQ(Run("nuvo_k48.scr /s"), 1);
    ASSERT_EQ(desktop->messageBoxes.size(), 1u);
    EXPECT_EQ(desktop->messageBoxes[0].text, "display lost");
    EXPECT_EQ(desktop->messageBoxes[0].title, "nuvo_k48");
    EXPECT_TRUE(desktop->Windows().empty());
}

TEST(ApplicationTitleTest, FileNameWithoutDirectoryOrExtensionFirstCharacterKept) {
    const struct {
        const char* path;
        const char* title;
    } cases[] = {
        {"C:\\WINDOWS\\nuvo_k48.scr", "nuvo_k48"}, {"C:\\WINDOWS\\NUVO_K48.SCR", "Nuvo_k48"},
        {"/usr/local/bin/nuvo_k48", "nuvo_k48"},   {"D:nuvo.K48.scr", "nuvo"},
        {"\xc3\x89" "CRAN.SCR", "\xc3\x89" "cran"},    {"", ""},
    };
    // Worked rows: "NUVO_K48.SCR" gives "Nuvo_k48", where only the first character keeps its case.
    // "D:nuvo.K48.scr" gives "nuvo", cut at the first dot.
    for (const auto& c : cases) EXPECT_EQ(ApplicationTitleFromPath(c.path), c.title) << c.path;
}

}  // namespace
}  // namespace nuvo::testing
