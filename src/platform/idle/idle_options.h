// The command line of nuvo_k48 --idle SECONDS: start the saver after the session has been
// idle that long.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace nuvo::idle {

// Idle protocols count in 32-bit milliseconds: the longest wait they can express.
inline constexpr unsigned kMaxIdleSeconds = 4294967;

// True when the arguments (argv[1] on) start with --idle.
bool IsIdleCommandLine(const std::vector<std::string>& arguments);

// The seconds of `--idle SECONDS`: decimal digits only, 1 to kMaxIdleSeconds, nothing after
// them. Otherwise the error message (for stderr as it stands).
struct IdleOptions {
    std::optional<unsigned> seconds;
    std::string error;
};
IdleOptions ParseIdleOptions(const std::vector<std::string>& arguments);

}  // namespace nuvo::idle
