/*
 * Gives the path of the running executable by reading the /proc/self/exe link, or an empty string
 * if that read fails.
 */
#include "platform/posix/process.h"

#include <filesystem>
#include <system_error>

namespace nuvo::posix {

std::string ModuleFileName() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

}  // namespace nuvo::posix
