// The xscreensaver module's command line: which arguments make the module, the window it
// draws in, and the settings it passes on in place of the file's.
#include <gtest/gtest.h>

#include "platform/xscreensaver/module_options.h"
#include "settings/wave_settings.h"

namespace nuvo::xscreensaver {
namespace {

using Arguments = std::vector<std::string>;

// The first argument alone decides, whatever follows: a module option with one or two dashes makes
// the module, and so does a setting option such as --speed or --tate, even with --root only later.
TEST(ModuleCommandLine, OnlyTheModuleOptionsFirstMakeTheModule) {
    for (const Arguments& module : {Arguments{"--root"}, Arguments{"-root"}, Arguments{"--window-id", "1"},
                                    Arguments{"-window-id", "1"}, Arguments{"--speed", "3", "--root"},
                                    Arguments{"--tate", "--root"}}) {
        EXPECT_TRUE(IsModuleCommandLine(module)) << module.front();
    }
    // Neither an empty list, nor saver modes such as /s, -s, /c and /p, nor an upper-case --ROOT
    // or a bare root make the module, even when a module option follows them.
    for (const Arguments& saver : {Arguments{}, Arguments{"/s", "--root"}, Arguments{"-s"}, Arguments{"/c"},
                                   Arguments{"/p", "--window-id"}, Arguments{"--ROOT"}, Arguments{"root"}}) {
        // front() on an empty vector is undefined, so the empty case is printed as a placeholder.
        EXPECT_FALSE(IsModuleCommandLine(saver)) << (saver.empty() ? "(none)" : saver.front());
    }
}

// Hex needs a 0x or 0X prefix and may use digits of either case; anything without the prefix is
// read as decimal.
TEST(ModuleCommandLine, WindowIdsInHexOfEitherCaseAndDecimal) {
    struct Case {
        const char* text;
        std::optional<unsigned long> id;
    };
    // Zero is rejected in both forms, as are a bare prefix, empty text, signs, surrounding spaces,
    // trailing junk and values past 32 bits such as 0x1FFFFFFFF and 99999999999.
    for (const Case& c : std::initializer_list<Case>{
             {"0x1A0002B", 0x1A0002B}, {"0x1a0002b", 0x1A0002B}, {"0X3F", 0x3F}, {"27262978", 27262978},
             {"0x", {}}, {"0", {}}, {"0x0", {}}, {"", {}}, {"-5", {}}, {"+5", {}}, {" 5", {}}, {"5 ", {}},
             {"0x12g", {}}, {"12abc", {}}, {"0x1FFFFFFFF", {}}, {"99999999999", {}}}) {
        // The text is quoted in the message so empty and space-padded inputs stay visible.
        EXPECT_EQ(ParseWindowId(c.text), c.id) << '"' << c.text << '"';
    }
}

// --root takes its id from the second argument, the daemon's variable, in hex or decimal. A
// --window-id on the line wins in either order, and then the variable may be null.
TEST(ModuleCommandLine, WindowIdWinsOverRootAndRootTakesTheDaemonsVariable) {
    EXPECT_EQ(ParseModuleOptions({"--root"}, "0x4A0000B").window, 0x4A0000Bu);
    EXPECT_EQ(ParseModuleOptions({"-root"}, "123").window, 123u);
    EXPECT_EQ(ParseModuleOptions({"--root", "--window-id", "0x77"}, "0x4A0000B").window, 0x77u);
    EXPECT_EQ(ParseModuleOptions({"-window-id", "0x77", "-root"}, nullptr).window, 0x77u);
}

TEST(ModuleCommandLine, BadCommandLinesSayWhatIsWrong) {
    struct Case {
        Arguments arguments;
        const char* xscreensaverWindow;
        const char* message;
    };
    // Each bad line must throw ModuleArgumentError with exactly this text: an unset, empty or
    // non-id variable, a bad or missing value, a setting option with no --root or --window-id, and
    // unknown options including a saver /s after --root.
    for (const Case& c : std::initializer_list<Case>{
             {{"--root"}, nullptr, "--root: XSCREENSAVER_WINDOW is not set"},
             {{"--root"}, "", "--root: XSCREENSAVER_WINDOW is not set"},
             {{"--root"}, "window", "--root: XSCREENSAVER_WINDOW=\"window\" is not a window id"},
             {{"--window-id", "zz"}, "0x5", "--window-id: \"zz\" is not a window id"},
             {{"--window-id"}, "0x5", "--window-id needs a value"},
             {{"--speed", "350"}, "0x5", "--root or --window-id ID says where to draw"},
             {{"--root", "--speed"}, "0x5", "--speed needs a value"},
             {{"--root", "--delay", "5"}, "0x5", "unknown option \"--delay\""},
             {{"--root", "/s"}, "0x5", "unknown option \"/s\""}}) {
        try {
            ParseModuleOptions(c.arguments, c.xscreensaverWindow);
            // Reached only if nothing was thrown, so an accepted line fails instead of passing
            // silently.
            ADD_FAILURE() << c.message << ": accepted";
        } catch (const ModuleArgumentError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

// The options' values stand in for the file's keys, as text the settings reader converts;
// other keys, sections and files are not touched.
TEST(ModuleCommandLine, SettingOptionsOverrideTheirKeysOnly) {
    // Values are kept verbatim, hex and the leading space of " -7" included, and of repeated
    // --tate and --no-tate the last one wins, so this line gives "1".
    const ModuleOptions options = ParseModuleOptions(
        {"--root", "--komakasa", "0", "--speed", "0x1F4", "--amp", " -7", "--tate", "--no-tate", "--tate"},
        "0x5");
    const SettingOverrides& settings = options.settings;
    EXPECT_EQ(settings.Find("nuvo_k48", "Komakasa", "nuvo_k48.ini"), "0");
    EXPECT_EQ(settings.Find("nuvo_k48", "Speed", "nuvo_k48.ini"), "0x1F4");
    // Section and key match regardless of case.
    EXPECT_EQ(settings.Find("NUVO_K48", "amp", "nuvo_k48.ini"), " -7");
    EXPECT_EQ(settings.Find("nuvo_k48", "Tate", "nuvo_k48.ini"), "1");
    // An unset key, another section or another file all give nullopt.
    EXPECT_EQ(settings.Find("nuvo_k48", "Other", "nuvo_k48.ini"), std::nullopt);
    EXPECT_EQ(settings.Find("other", "Speed", "nuvo_k48.ini"), std::nullopt);
    EXPECT_EQ(settings.Find("nuvo_k48", "Speed", "other.ini"), std::nullopt);

    // --no-tate alone stores "0", and keys not named on the line stay absent.
    const ModuleOptions none = ParseModuleOptions({"--root", "--no-tate"}, "0x5");
    EXPECT_EQ(none.settings.Find("nuvo_k48", "Tate", "nuvo_k48.ini"), "0");
    EXPECT_EQ(none.settings.Find("nuvo_k48", "Speed", "nuvo_k48.ini"), std::nullopt);
}

// A value that is no integer is read as an unreadable value in the file is: the key takes
// its default, and the module says so on stderr instead of refusing to run.
TEST(ModuleCommandLine, AValueThatIsNoIntegerWarnsAndTheKeyTakesItsDefault) {
    const ModuleOptions options =
        ParseModuleOptions({"--root", "--amp", "12mm", "--komakasa", "0x", "--speed", "400"}, "0x5");
    // Warnings come in argument order, and a valid value such as 400 adds none.
    EXPECT_EQ(options.warnings,
              (Arguments{"--amp: \"12mm\" is not an integer; the setting's default applies",
                         "--komakasa: \"0x\" is not an integer; the setting's default applies"}));

    // Profile reader over the overrides alone: a missing key reads as empty text and writes are
    // refused, so ReadWaveSettings sees nothing of any file.
    struct OverridesOnly : ProfileFunctions {
        explicit OverridesOnly(const SettingOverrides& given) : settings(given) {}
        std::string GetProfileString(std::string_view section, std::string_view key,
                                     std::string_view fileName) override {
            return settings.Find(section, key, fileName).value_or("");
        }
        bool WriteProfileString(std::string_view, std::string_view, std::string_view,
                                std::string_view) override {
            return false;
        }
        const SettingOverrides& settings;
    } profile(options.settings);
    const TWaveSettings read = ReadWaveSettings(profile);
    // The unreadable --amp and --komakasa leave amplitude at 10 and detailLevel at 1, while speed
    // takes the valid 400.
    EXPECT_EQ(read.amplitude, 10);
    EXPECT_EQ(read.detailLevel, 1);
    EXPECT_EQ(read.speed, 400);
}

}  // namespace
}  // namespace nuvo::xscreensaver
