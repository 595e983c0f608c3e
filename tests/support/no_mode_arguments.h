// Arguments that name no mode of the program: previews, upper case, suffixes, the settings
// switch with a window, words and empty arguments. On every platform the program ends at
// once with status 0 and shows no window.
#pragma once

#include <string>
#include <vector>

namespace nuvo::test_support {

struct NoModeArguments {
    const char* name;
    std::vector<std::string> arguments;  // argv[1] on
};

inline const std::vector<NoModeArguments> kNoModeArguments = {
    {"None", {}},
    {"PreviewSlash", {"/p"}},
    {"PreviewDash", {"-p"}},
    {"PreviewWithWindow", {"/p", "1234"}},
    {"UpperCaseRun", {"/S"}},
    {"UpperCaseDashRun", {"-S"}},
    {"UpperCaseSettings", {"/C"}},
    {"UpperCaseDashSettings", {"-C"}},
    {"SettingsWithWindow", {"/c:1234"}},
    {"RunWithSuffix", {"/s1"}},
    {"Word", {"x"}},
    {"OnlyEmptyArguments", {"", ""}},
};

// The arguments as the tail of a Windows command line: one space between them, an empty
// one as a pair of quotes.
inline std::string WindowsArguments(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& argument : arguments) {
        if (!line.empty()) line += ' ';
        line += argument.empty() ? "\"\"" : argument;
    }
    return line;
}

}  // namespace nuvo::test_support
