// The running program as the kernel knows it.
#pragma once

#include <string>

namespace nuvo::posix {

// The path of the program's executable (/proc/self/exe); empty when it cannot be read.
std::string ModuleFileName();

}  // namespace nuvo::posix
