// gnome-shell runs as an ordinary user, with the suite that talks to it: started as root,
// the suite starts itself again as the user nobody. Nobody may not reach the build folder
// (a checkout in a home directory of mode 0700), so that run uses copies of the suite and of
// the programs it starts, in a folder open to everyone that goes when the run ends.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::filesystem::path CopyOpenToEveryone(const std::filesystem::path& program, const std::filesystem::path& folder,
                                         const std::string& name) {
    const std::filesystem::path copy = folder / name;
    std::filesystem::copy_file(program, copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                           std::filesystem::perms::others_exec);
    return copy;
}

int RunAsNobody(int argc, char** argv) {
    char folderTemplate[] = "/tmp/nuvo-gnome-programs-XXXXXX";
    if (mkdtemp(folderTemplate) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path folder = folderTemplate;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                             std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                             std::filesystem::perms::others_exec);
    const std::string suite = CopyOpenToEveryone("/proc/self/exe", folder, "nuvo_gnome_tests").string();
    for (const char* program : {NUVO_K48_PROGRAM, NUVO_GNOME_PICTURE_PROGRAM})
        CopyOpenToEveryone(program, folder, std::filesystem::path(program).filename().string());

    const pid_t child = fork();
    if (child == 0) {
        // A temporary folder of root's would be closed to the user.
        setenv("TMPDIR", "/tmp", 1);
        setenv("NUVO_GNOME_PROGRAMS", folder.c_str(), 1);
        std::vector<char*> arguments{const_cast<char*>("setpriv"), const_cast<char*>("--reuid=65534"),
                                     const_cast<char*>("--regid=65534"), const_cast<char*>("--clear-groups"),
                                     const_cast<char*>(suite.c_str())};
        arguments.insert(arguments.end(), argv + 1, argv + argc);
        arguments.push_back(nullptr);
        execvp("setpriv", arguments.data());
        std::perror("setpriv");
        _exit(1);
    }
    int status = 1;
    if (child < 0 || waitpid(child, &status, 0) != child) status = 1 << 8;
    std::filesystem::remove_all(folder);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (geteuid() == 0) return RunAsNobody(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
