// The running program as the kernel knows it.
#pragma once

#include <filesystem>
#include <string>

namespace nuvo::posix {

// The path of the program's executable (/proc/self/exe); empty when it cannot be read.
std::string ModuleFileName();

// Where the user's settings files live: $XDG_CONFIG_HOME when it is an absolute path, else
// ~/.config.
std::filesystem::path ConfigDirectory();

}  // namespace nuvo::posix
