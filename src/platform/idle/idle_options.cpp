/*
 * Recognises and parses the --idle command line: the option must come first, followed by exactly
 * one whole number of seconds made of decimal digits and within 1 to kMaxIdleSeconds. Each failure
 * leaves seconds empty and returns a message built on the usage text.
 */
#include "platform/idle/idle_options.h"

#include <algorithm>
#include <charconv>

namespace nuvo::idle {
namespace {

constexpr const char* kOption = "--idle";

std::string Usage() {
    return "--idle takes a whole number of seconds from 1 to " + std::to_string(kMaxIdleSeconds);
}

}  // namespace

bool IsIdleCommandLine(const std::vector<std::string>& arguments) {
    return !arguments.empty() && arguments.front() == kOption;
}

IdleOptions ParseIdleOptions(const std::vector<std::string>& arguments) {
    if (arguments.size() < 2) return {{}, Usage() + "; none was given"};
    if (arguments.size() > 2) return {{}, Usage() + ", and nothing after it: \"" + arguments[2] + "\""};
    const std::string& text = arguments[1];
    const bool digitsOnly =
        !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    unsigned long long value = 0;
    // For example, "12s" parses 12 but stops short of the end and fails the end check, while "0"
    // and "4294968" parse fully but fail the range.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    const bool inRange = digitsOnly && error == std::errc() && end == text.data() + text.size() &&
                         value >= 1 && value <= kMaxIdleSeconds;
    if (!inRange) return {{}, Usage() + ", not \"" + text + "\""};
    return {static_cast<unsigned>(value), {}};
}

}  // namespace nuvo::idle
