// The settings dialog on the headless desktop.
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "forms/form_designs.h"
#include "headless_fixture.h"

namespace nuvo::testing {
namespace {

// The file Enter writes when none existed before: the section, then the four keys in this order
// with their defaults 1, 350, 10 and 0, each line ended by CRLF.
constexpr const char* kDefaultsFile = "[nuvo_k48]\r\nKomakasa=1\r\nSpeed=350\r\nAmp=10\r\nTate=0\r\n";

// Helpers shared by the tests below: they run the program's dialog mode under a script and read
// the dialog's controls by their names in the MorlaptCNF form design.
class DialogTest : public HeadlessTest {
protected:
    // Runs "/c"; `script` runs each time the dialog waits for the user, with the number of
    // the wait (from 1). A script that posts nothing ends the test run with a failure.
    int RunDialog(const std::function<void(int wait)>& script) {
        // The counter and the handler's references to `script` live only in this call, so the
        // handler is valid only while Run is in progress; each run counts its waits afresh.
        int wait = 0;
        platform->onWaitForInput = [&] { script(++wait); };
        // Run's result is the program's exit code, and every test expects 0 from it.
        return Run("nuvo_k48.scr /c");
    }
    int Value(const char* component) {
        // Finds the control's position in the form design by name, then reads that slot of the
        // open window's values; `at` throws if the index is out of range, and the dialog must be
        // open for MainWindowState to be dereferenced.
        const int index = ComponentIndex(MorlaptCNFDesign(), component);
        return platform->MainWindowState()->controlValues.at(static_cast<std::size_t>(index));
    }
    // The four values the dialog shows, in the order Controls reads them; the defaulted == lets
    // EXPECT_EQ compare whole sets of them.
    struct Shown {
        int detail, speed, amplitude, vertical;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    Shown Controls() { return {Value("RadioGroup1"), Value("ScrollBar1"), Value("ScrollBar2"), Value("CheckBox1")}; }
};

// With no settings file the controls show the defaults, and Enter alone acts as OK.
TEST_F(DialogTest, WithoutAFileItShowsTheDefaultsAndEnterWritesExactlyTheFourKeys) {
    Shown shown{};
    ASSERT_EQ(RunDialog([&](int) {
                  shown = Controls();
                  const auto& window = *platform->MainWindowState();
                  EXPECT_EQ(window.className, "TMorlaptCNF");
                  EXPECT_TRUE(window.visible);
                  // The 299×160 dialog is centred on the 64×48 screen, so its origin goes
                  // negative: (64 - 299) / 2 = -235 / 2 = -117 with truncating division, and (48 -
                  // 160) / 2 = -56.
                  EXPECT_EQ(window.bounds, (TRect{(64 - 299) / 2, (48 - 160) / 2, 299, 160}));
                  platform->PostKey(keys::vkReturn);
              }),
              0);
    // `shown` is copied inside the script while the dialog is open and is compared here, after Run
    // has returned.
    EXPECT_EQ(shown, (Shown{1, 350, 10, 0}));
    EXPECT_EQ(ReadSettingsFile(), kDefaultsFile);
    // Once the dialog has closed, no window is left on the desktop.
    EXPECT_TRUE(desktop->Windows().empty());
}

// Each case gives a file, what the controls must show and what OK then writes. Komakasa is clamped
// to -1..2, Speed to 0..500 and Amp to 5..35, and any nonzero Tate shows as 1. Section and key
// names match in any case and keep their case when rewritten, and each file keeps its own line
// ends. "$" and "0x" read as hex, and $80000000 is -2147483648. Text such as "yes" gives 0, and a
// number wider than 32 bits gives the defaults. A missing Tate is added at the end. For example,
// Speed=900 becomes 500 and Amp=2 becomes 5.
TEST_F(DialogTest, StoredValuesAreClampedIntoTheControlsAndOkStoresTheClampedValues) {
    const struct {
        const char* file;
        Shown shown;
        const char* written;
    } cases[] = {
        {"[nuvo_k48]\nKomakasa=7\nSpeed=900\nAmp=2\nTate=2\n", {2, 500, 5, 1},
         "[nuvo_k48]\nKomakasa=2\nSpeed=500\nAmp=5\nTate=1\n"},
        {"[nuvo_k48]\r\nKomakasa=-3\r\nSpeed=-40\r\nAmp=99\r\nTate=yes\r\n", {-1, 0, 35, 0},
         "[nuvo_k48]\r\nKomakasa=-1\r\nSpeed=0\r\nAmp=35\r\nTate=0\r\n"},
        {"[NUVO_K48]\r\nkomakasa=0\r\nSPEED=$80000000\r\namp=0x7FFFFFFF\r\n", {0, 0, 35, 0},
         "[NUVO_K48]\r\nkomakasa=0\r\nSPEED=0\r\namp=35\r\nTate=0\r\n"},
        // every key at the edges of the 32-bit range
        {"[nuvo_k48]\nKomakasa=-2147483648\nSpeed=-2147483648\nAmp=-2147483648\nTate=-2147483648\n",
         {-1, 0, 5, 1}, "[nuvo_k48]\nKomakasa=-1\nSpeed=0\nAmp=5\nTate=1\n"},
        {"[nuvo_k48]\nKomakasa=2147483647\nSpeed=2147483647\nAmp=2147483647\nTate=2147483647\n",
         {2, 500, 35, 1}, "[nuvo_k48]\nKomakasa=2\nSpeed=500\nAmp=35\nTate=1\n"},
        {"[nuvo_k48]\nKomakasa=$FFFFFFFF\nSpeed=$FFFFFFFF\nAmp=$FFFFFFFF\nTate=$FFFFFFFF\n", {-1, 0, 5, 1},
         "[nuvo_k48]\nKomakasa=-1\nSpeed=0\nAmp=5\nTate=1\n"},
        {"[nuvo_k48]\nKomakasa=$80000000\nSpeed=$80000000\nAmp=$80000000\nTate=$80000000\n", {-1, 0, 5, 1},
         "[nuvo_k48]\nKomakasa=-1\nSpeed=0\nAmp=5\nTate=1\n"},
        {"[nuvo_k48]\nKomakasa=$123456789\nSpeed=$123456789\nAmp=$123456789\nTate=$123456789\n",
         {1, 350, 10, 0}, "[nuvo_k48]\nKomakasa=1\nSpeed=350\nAmp=10\nTate=0\n"},
    };
    // Each case writes its file and runs the dialog again in the same fixture.
    for (const auto& c : cases) {
        WriteSettingsFile(c.file);
        Shown shown{};
        ASSERT_EQ(RunDialog([&](int) {
                      shown = Controls();
                      // OK is clicked with nothing changed, so the written file holds exactly the
                      // clamped values.
                      platform->PostClick("BitBtn1");
                  }),
                  0);
        // Printing the case's file shows which case failed.
        EXPECT_EQ(shown, c.shown) << c.file;
        EXPECT_EQ(ReadSettingsFile(), c.written) << c.file;
    }
}

// Each control is set, then OK stores them. The written 421 shows that the Right key stepped
// ScrollBar1, the last control set before it, so setting a value leaves the focus on that control.
TEST_F(DialogTest, OkStoresWhatTheUserChose) {
    ASSERT_EQ(RunDialog([&](int) {
                  platform->PostSetValue("RadioGroup1", 0);
                  platform->PostSetValue("ScrollBar1", 420);
                  platform->PostKey(keys::vkRight);  // one step on the focused bar
                  platform->PostSetValue("ScrollBar2", 35);
                  platform->PostSetValue("CheckBox1", 1);
                  platform->PostClick("BitBtn1");
              }),
              0);
    EXPECT_EQ(ReadSettingsFile(), "[nuvo_k48]\r\nKomakasa=0\r\nSpeed=421\r\nAmp=35\r\nTate=1\r\n");
}

// The original holds a comment line, only one of the keys and a second section, so any rewrite at
// all would change its bytes.
TEST_F(DialogTest, CancellingInAnyWayLeavesTheFileAsItWas) {
    const std::string original = "; mine\r\n[nuvo_k48]\r\nSpeed=12\r\n[other]\r\nx=1\r\n";
    const std::function<void()> cancels[] = {
        [&] { platform->PostKey(keys::vkEscape); },
        [&] { platform->PostClick("BitBtn2"); },
        [&] { platform->PostCloseBox(); },
        [&] {  // Enter while the Cancel button has the focus, two stops back from the bar
            // The tab order checked below has RadioGroup1 before ScrollBar1 and BitBtn2 before
            // RadioGroup1, so two Shift+Tab presses from the bar reach Cancel.
            platform->PostKey(keys::vkTab, {.shift = true});
            platform->PostKey(keys::vkTab, {.shift = true});
            platform->PostKey(keys::vkReturn);
        },
    };
    for (const auto& cancel : cancels) {
        WriteSettingsFile(original);
        ASSERT_EQ(RunDialog([&](int) {
                      // A real change is made before each cancel, so the cancel has something to
                      // discard.
                      platform->PostSetValue("ScrollBar1", 499);
                      cancel();
                  }),
                  0);
        EXPECT_EQ(ReadSettingsFile(), original);
    }
}

// A modified Enter or Esc that closed the dialog would end the run before a second wait, leaving
// `stillOpen` false. The plain Esc at the second wait then closes the dialog without writing, so
// no file may exist afterwards.
TEST_F(DialogTest, EnterAndEscWithShiftCtrlOrAltDoNothing) {
    for (TShiftState held : {TShiftState{.shift = true}, TShiftState{.ctrl = true}, TShiftState{.alt = true}}) {
        std::filesystem::remove(SettingsPath());
        bool stillOpen = false;
        ASSERT_EQ(RunDialog([&](int wait) {
                      if (wait == 1) {
                          platform->PostKey(keys::vkReturn, held);
                          platform->PostKey(keys::vkEscape, held);
                      } else {
                          stillOpen = platform->MainWindowState() != nullptr;
                          platform->PostKey(keys::vkEscape);
                      }
                  }),
                  0);
        EXPECT_TRUE(stillOpen);
        EXPECT_FALSE(std::filesystem::exists(SettingsPath()));
    }
}

// Focus is recorded before each key. Waits 1 to 6 press Tab, wait 7 presses Shift+Tab and wait 8
// presses Esc. The six Tab presses walk all six controls and wrap back to BitBtn1, and the
// Shift+Tab then steps back to CheckBox1, giving eight entries.
TEST_F(DialogTest, TabWalksTheControlsInTabOrder) {
    std::vector<int> focus;
    ASSERT_EQ(RunDialog([&](int wait) {
                  focus.push_back(platform->MainWindowState()->focused);
                  if (wait < 8) {
                      platform->PostKey(keys::vkTab, {.shift = wait == 7});
                  } else {
                      platform->PostKey(keys::vkEscape);
                  }
              }),
              0);
    const auto index = [](const char* name) { return ComponentIndex(MorlaptCNFDesign(), name); };
    EXPECT_EQ(focus, (std::vector<int>{index("BitBtn1"), index("BitBtn2"), index("RadioGroup1"),
                                       index("ScrollBar1"), index("ScrollBar2"), index("CheckBox1"),
                                       index("BitBtn1"), index("CheckBox1")}));
}

// A failure at any step of the rewrite of any key: the error box shows while the file holds
// exactly the keys written before it (byte for byte, or no file at all), the dialog stays
// open, and pressing OK again writes everything.
TEST_F(DialogTest, AFailedWriteShowsTheErrorKeepsTheDialogOpenAndARetryWorks) {
    // Every key here holds a value different from those chosen below. The file also has an extra
    // key, a comment line, a second section and LF line ends, all of which must survive untouched.
    const std::string rich = "; mine\n[nuvo_k48]\nKomakasa=0\nSpeed=100\nAmp=20\nTate=1\nColour=red\n[other]\nx=1\n";
    // The file after 0 to 4 of the keys are written, from no file and from the rich one.
    const std::optional<std::string> fromNothing[] = {
        std::nullopt, "[nuvo_k48]\r\nKomakasa=2\r\n", "[nuvo_k48]\r\nKomakasa=2\r\nSpeed=400\r\n",
        "[nuvo_k48]\r\nKomakasa=2\r\nSpeed=400\r\nAmp=30\r\n",
        "[nuvo_k48]\r\nKomakasa=2\r\nSpeed=400\r\nAmp=30\r\nTate=0\r\n"};
    // From the rich file each key is replaced where it stands, keeping LF line ends and every
    // other line. From no file, the keys are appended one by one after a new section with CRLF,
    // and stage 0 means no file at all.
    const std::optional<std::string> fromRich[] = {
        rich, "; mine\n[nuvo_k48]\nKomakasa=2\nSpeed=100\nAmp=20\nTate=1\nColour=red\n[other]\nx=1\n",
        "; mine\n[nuvo_k48]\nKomakasa=2\nSpeed=400\nAmp=20\nTate=1\nColour=red\n[other]\nx=1\n",
        "; mine\n[nuvo_k48]\nKomakasa=2\nSpeed=400\nAmp=30\nTate=1\nColour=red\n[other]\nx=1\n",
        "; mine\n[nuvo_k48]\nKomakasa=2\nSpeed=400\nAmp=30\nTate=0\nColour=red\n[other]\nx=1\n"};
    // Returns nullopt when there is no file, so "no file" and "an empty file" are told apart.
    const auto fileNow = [&]() -> std::optional<std::string> {
        if (!std::filesystem::exists(SettingsPath())) return std::nullopt;
        return ReadSettingsFile();
    };
    const FileStep steps[] = {FileStep::Read,  FileStep::CreateDirectory, FileStep::CreateTemporary,
                              FileStep::Write, FileStep::Flush,           FileStep::Rename};
    // Covers 2 starting files × 6 file steps × the 4 keys, which makes 48 dialog runs in this one
    // test.
    for (const auto* stages : {&fromNothing, &fromRich}) {
        for (FileStep step : steps) {
            for (int key = 1; key <= 4; ++key) {
                SCOPED_TRACE(::testing::Message() << (stages == &fromRich ? "rich file" : "no file") << ", step "
                                                << static_cast<int>(step) << ", key " << key);
                UseScreen(64, 48);
                // Each run starts with no settings file; the rich runs then write theirs.
                std::filesystem::remove_all(SettingsPath());
                if (stages == &fromRich) WriteSettingsFile(rich);
                std::vector<headless::MessageBoxRecord> boxes;
                std::optional<std::string> fileWhenBoxShowed;
                // The file is read at the moment the error box shows, before the retry changes it.
                platform->onMessageBox = [&](const headless::MessageBoxRecord& box) {
                    boxes.push_back(box);
                    fileWhenBoxShowed = fileNow();
                };
                bool openAfterTheError = false;
                ASSERT_EQ(RunDialog([&](int wait) {
                              if (wait == 1) {
                                  // Arms a failure for the key-th call of `step` counted from now.
                                  // The expected file at the box relies on each key's rewrite
                                  // making one call of the step, so that key `key` fails after key
                                  // - 1 keys are stored; with Read already called 3 times and key
                                  // 2, the fifth Read fails.
                                  platform->FileFaults().FailCall(step, platform->FileFaults().Calls(step) + key);
                                  platform->PostSetValue("RadioGroup1", 2);
                                  platform->PostSetValue("ScrollBar1", 400);
                                  platform->PostSetValue("ScrollBar2", 30);
                                  platform->PostSetValue("CheckBox1", 0);
                                  // Enter is OK, and this first attempt meets the armed failure.
                                  platform->PostKey(keys::vkReturn);
                              } else {
                                  // A second wait only comes if the dialog stayed open after the
                                  // box. No fault is armed by then, so OK writes all four keys and
                                  // closes the dialog.
                                  openAfterTheError = platform->MainWindowState() != nullptr;
                                  platform->PostClick("BitBtn1");
                              }
                          }),
                          0);
                // Exactly one box shows, so the retry succeeded silently.
                ASSERT_EQ(boxes.size(), 1u);
                EXPECT_EQ(boxes[0].text, "nuvo_k48.ini に書き込めません.");
                EXPECT_EQ(boxes[0].title, "nuvo_k48");
                EXPECT_EQ(boxes[0].icon, TMessageBoxIcon::Error);
                EXPECT_TRUE(boxes[0].ownerDisabled);
                EXPECT_EQ(fileWhenBoxShowed, (*stages)[key - 1]);
                EXPECT_TRUE(openAfterTheError);
                EXPECT_EQ(fileNow(), (*stages)[4]);
                // The profile folder holds only the settings file, so no temporary file is left
                // from a failed write, flush or rename.
                EXPECT_EQ(std::distance(std::filesystem::directory_iterator(profileDir),
                                        std::filesystem::directory_iterator()),
                          1)
                    << "a temporary file was left behind";
            }
        }
    }
}

// The settings path is a directory, so Enter at the first wait fails with the error box, Esc at
// the next wait closes the dialog, and the directory is left in place.
TEST_F(DialogTest, AProfileFileThatIsADirectoryCannotBeWritten) {
    std::filesystem::create_directory(SettingsPath());
    int boxes = 0;
    platform->onMessageBox = [&](const headless::MessageBoxRecord& box) {
        ++boxes;
        EXPECT_EQ(box.text, "nuvo_k48.ini に書き込めません.");
    };
    ASSERT_EQ(RunDialog([&](int wait) { platform->PostKey(wait == 1 ? keys::vkReturn : keys::vkEscape); }), 0);
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(std::filesystem::is_directory(SettingsPath()));
}

// On a desktop that gives the screen's picture only once the user has allowed it (GNOME),
// OK asks, once, while the dialog is on screen; nothing else asks.
TEST_F(DialogTest, OkAsksForTheScreenPicturePermissionWhileTheDialogShowsWhereItIsMissing) {
    // Per case: whether the desktop asks at all, whether permission is already held, what the user
    // answers, how the dialog is closed, how many prompts must appear, and the permission that
    // must hold afterwards.
    const struct {
        const char* name;
        bool asks;
        bool permitted;
        bool userAllows;
        std::function<void(headless::HeadlessPlatform&)> answer;
        std::size_t prompts;
        bool permittedAfter;
    } cases[] = {
        {"Enter, allowed", true, false, true, [](auto& p) { p.PostKey(keys::vkReturn); }, 1, true},
        {"OK, refused", true, false, false, [](auto& p) { p.PostClick("BitBtn1"); }, 1, false},
        {"already allowed", true, true, true, [](auto& p) { p.PostKey(keys::vkReturn); }, 0, true},
        {"a desktop that never asks", false, false, true, [](auto& p) { p.PostKey(keys::vkReturn); }, 0, false},
        {"Esc", true, false, true, [](auto& p) { p.PostKey(keys::vkEscape); }, 0, false},
        {"Cancel", true, false, true, [](auto& p) { p.PostClick("BitBtn2"); }, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseScreen(64, 48);
        // The desktop's permission state is set afresh for each case.
        desktop->screenPictureAsksPermission = c.asks;
        desktop->screenPicturePermitted = c.permitted;
        desktop->userAllowsScreenPicture = c.userAllows;
        ASSERT_EQ(RunDialog([&](int) { c.answer(*platform); }), 0);
        ASSERT_EQ(desktop->permissionPrompts.size(), c.prompts);
        if (c.prompts == 1) {
            // The prompt records the classes of the windows on screen, and only the dialog is
            // shown while it asks.
            EXPECT_EQ(desktop->permissionPrompts[0], std::vector<std::string>{"TMorlaptCNF"});
        }
        EXPECT_EQ(desktop->screenPicturePermitted, c.permittedAfter);
    }
}

// The first Enter fails on the directory and must not prompt. At wait 2 the directory is removed,
// so the next Enter writes the file, asks once and closes the dialog.
TEST_F(DialogTest, AFailedWriteAsksNothingUntilOkHasWrittenTheFile) {
    std::filesystem::create_directory(SettingsPath());
    desktop->screenPictureAsksPermission = true;
    ASSERT_EQ(RunDialog([&](int wait) {
                  if (wait == 2) {
                      EXPECT_TRUE(desktop->permissionPrompts.empty());
                      std::filesystem::remove(SettingsPath());
                  }
                  platform->PostKey(keys::vkReturn);
              }),
              0);
    EXPECT_EQ(desktop->permissionPrompts.size(), 1u);
}

}  // namespace
}  // namespace nuvo::testing
