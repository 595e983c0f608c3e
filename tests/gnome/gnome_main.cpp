// gnome-shell runs as an ordinary user, with the suite that talks to it: started as root,
// the suite starts itself again as the user nobody.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (geteuid() == 0) {
        // A temporary folder of root's would be closed to the user.
        setenv("TMPDIR", "/tmp", 1);
        std::vector<char*> arguments{const_cast<char*>("setpriv"), const_cast<char*>("--reuid=65534"),
                                     const_cast<char*>("--regid=65534"), const_cast<char*>("--clear-groups")};
        arguments.insert(arguments.end(), argv, argv + argc);
        arguments.push_back(nullptr);
        execvp("setpriv", arguments.data());
        std::perror("setpriv");
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
