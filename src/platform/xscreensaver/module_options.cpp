/*
 * Turns an xscreensaver module command line into the window to draw in, setting overrides and
 * warnings. Setting options become text in SettingOverrides, keyed by the settings file's key
 * names; OverriddenProfile answers a profile lookup from those first and from the file otherwise,
 * so the saver reads command-line values as if they stood in the file.
 */
#include "platform/xscreensaver/module_options.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "platform/profile/ini_text.h"
#include "settings/wave_settings.h"
#include "ui/ini_files.h"

namespace nuvo::xscreensaver {
namespace {

// Maps a value-taking option to the settings key its value replaces.
struct ValueOption {
    std::string_view name;
    std::string_view key;
};
constexpr std::array<ValueOption, 3> kValueOptions{{
    {"--komakasa", kDetailLevelKey},
    {"--speed", kSpeedKey},
    {"--amp", kAmplitudeKey},
}};

bool IsRootOption(std::string_view argument) { return argument == "--root" || argument == "-root"; }
bool IsWindowIdOption(std::string_view argument) {
    return argument == "--window-id" || argument == "-window-id";
}

// Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on "\"" + std::string.
std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    quoted += text;
    quoted += '"';
    return quoted;
}

}  // namespace

// Keys compare through ini::NamesMatch, so a repeated option replaces the earlier value: the last
// one given wins.
void SettingOverrides::Set(std::string_view key, std::string text) {
    for (auto& [known, value] : values_) {
        if (ini::NamesMatch(known, key)) {
            value = std::move(text);
            return;
        }
    }
    values_.emplace_back(std::string(key), std::move(text));
}

std::optional<std::string> SettingOverrides::Find(std::string_view section, std::string_view key,
                                                  std::string_view fileName) const {
    // Only the settings section of the settings file is overridden; any other lookup gets nothing
    // here and falls through to the file.
    if (!ini::NamesMatch(section, kSettingsSection) || fileName != kSettingsFileName) return {};
    for (const auto& [known, value] : values_) {
        if (ini::NamesMatch(known, key)) return value;
    }
    return {};
}

std::string OverriddenProfile::GetProfileString(std::string_view section, std::string_view key,
                                                std::string_view fileName) {
    if (auto given = overrides_.Find(section, key, fileName)) return *std::move(given);
    return file_.GetProfileString(section, key, fileName);
}

bool IsModuleCommandLine(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return false;
    // Only the first argument decides; a command line starting with anything else is not taken as
    // a module's.
    const std::string_view first = arguments.front();
    return IsRootOption(first) || IsWindowIdOption(first) || first == "--tate" ||
           first == "--no-tate" ||
           std::any_of(kValueOptions.begin(), kValueOptions.end(),
                       [&](const ValueOption& option) { return first == option.name; });
}

std::optional<unsigned long> ParseWindowId(std::string_view text) {
    int base = 10;
    // A 0x or 0X prefix followed by at least one character selects hex: "0x1a00003" parses in base
    // 16, while "0x" alone stays base 10 and fails at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    if (text.empty() || text.front() == '+' || text.front() == '-') return {};
    // X resource ids have 29 bits; anything wider is no window.
    std::uint32_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id, base);
    // Rejects a parse error, an out-of-range value, trailing characters such as "12ab" in base 10,
    // and the id 0.
    if (error != std::errc() || end != text.data() + text.size() || id == 0) return {};
    return id;
}

ModuleOptions ParseModuleOptions(const std::vector<std::string>& arguments,
                                 const char* xscreensaverWindow) {
    ModuleOptions options;
    bool root = false;
    std::optional<unsigned long> windowId;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Consumes the argument after the option by advancing the loop index, so the value is not
        // read again as an option; throws when the option is last.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size()) throw ModuleArgumentError(argument + " needs a value");
            return arguments[++i];
        };
        if (IsRootOption(argument)) {
            root = true;
        } else if (IsWindowIdOption(argument)) {
            const std::string& text = value();
            windowId = ParseWindowId(text);
            if (!windowId) throw ModuleArgumentError(argument + ": " + Quoted(text) + " is not a window id");
        } else if (argument == "--tate" || argument == "--no-tate") {
            options.settings.Set(kVerticalKey, argument == "--tate" ? "1" : "0");
        } else if (const auto* option = std::find_if(kValueOptions.begin(), kValueOptions.end(),
                                                     [&](const ValueOption& o) { return argument == o.name; });
                   option != kValueOptions.end()) {
            const std::string& text = value();
            // A non-integer is still stored, with a warning: reading the setting then falls back
            // to its default.
            if (!TryIniTextToInt(text)) {
                options.warnings.push_back(argument + ": " + Quoted(text) +
                                           " is not an integer; the setting's default applies");
            }
            options.settings.Set(option->key, text);
        } else {
            throw ModuleArgumentError("unknown option " + Quoted(argument));
        }
    }
    // An explicit --window-id wins over --root; --root alone takes the window from
    // XSCREENSAVER_WINDOW, e.g. --root --speed 400 with XSCREENSAVER_WINDOW=0x2c00007 draws in
    // window 0x2c00007 with Speed overridden to "400".
    if (windowId) {
        options.window = *windowId;
    } else if (!root) {
        throw ModuleArgumentError("--root or --window-id ID says where to draw");
    } else if (xscreensaverWindow == nullptr || *xscreensaverWindow == '\0') {
        throw ModuleArgumentError("--root: XSCREENSAVER_WINDOW is not set");
    } else if (const auto fromDaemon = ParseWindowId(xscreensaverWindow)) {
        options.window = *fromDaemon;
    } else {
        throw ModuleArgumentError(std::string("--root: XSCREENSAVER_WINDOW=") + Quoted(xscreensaverWindow) +
                                  " is not a window id");
    }
    return options;
}

}  // namespace nuvo::xscreensaver
