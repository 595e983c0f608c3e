/*
 * Checks WindowClassLock, a record under XDG_RUNTIME_DIR that a window of a given class exists for
 * the compositor named by WAYLAND_DISPLAY. The tests check that the lock is seen from other
 * processes, that it ends with the object or with the holding process, and that it is kept apart
 * for each display.
 */
#include "platform/wayland/window_class_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace nuvo::wayland {
namespace {

// A runtime folder of the test's own and a compositor name.
class WindowClassLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pid in the folder's name keeps concurrent test processes from seeing each other's
        // locks.
        runtime_ = std::filesystem::temp_directory_path() / ("nuvo_k48_lock_" + std::to_string(getpid()));
        std::filesystem::create_directories(runtime_);
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        setenv("WAYLAND_DISPLAY", "wayland-7", 1);
    }
    void TearDown() override {
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("XDG_RUNTIME_DIR");
        std::filesystem::remove_all(runtime_);
    }

    // Whether another process sees the class held.
    static bool HeldInChild(const char* className) {
        const pid_t child = fork();
        // The child answers through its exit status; _exit skips the exit handlers and the buffers
        // it inherited from the test process.
        if (child == 0) _exit(WindowClassLock::Held(className) ? 1 : 0);
        int status = 0;
        waitpid(child, &status, 0);
        // A child that did not exit normally counts as not held.
        return WIFEXITED(status) && WEXITSTATUS(status) == 1;
    }

    std::filesystem::path runtime_;
};

TEST_F(WindowClassLockTest, HeldWhileTheWindowExistsForItsClassOnly) {
    EXPECT_FALSE(HeldInChild("TMorlaptFMI"));
    {
        WindowClassLock saver("TMorlaptFMI");
        EXPECT_TRUE(WindowClassLock::Held("TMorlaptFMI"));
        EXPECT_TRUE(HeldInChild("TMorlaptFMI"));
        EXPECT_FALSE(HeldInChild("TMorlaptCNF"));
    }
    EXPECT_FALSE(HeldInChild("TMorlaptFMI"));
}

TEST_F(WindowClassLockTest, GoesWithTheProcessThatHeldIt) {
    // The byte on the pipe means the child has taken the lock, so Held is asked only after that.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        WindowClassLock saver("TMorlaptFMI");
        const char byte = 1;
        (void)!write(ready[1], &byte, 1);
        pause();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_TRUE(WindowClassLock::Held("TMorlaptFMI"));
    // SIGKILL runs no destructor, so the lock must end with the process's death.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_FALSE(WindowClassLock::Held("TMorlaptFMI"));
    close(ready[0]);
    close(ready[1]);
}

TEST_F(WindowClassLockTest, EachCompositorAndNoneOutsideAWaylandSession) {
    WindowClassLock saver("TMorlaptFMI");
    // Another display name is another compositor, for which this class is not held.
    setenv("WAYLAND_DISPLAY", "/run/other/wayland-0", 1);
    EXPECT_FALSE(HeldInChild("TMorlaptFMI"));
    // With no WAYLAND_DISPLAY, Held answers false, and a lock taken then is not recorded, as the
    // check after wayland-7 is restored shows.
    unsetenv("WAYLAND_DISPLAY");
    WindowClassLock unrecorded("TMorlaptCNF");
    EXPECT_FALSE(WindowClassLock::Held("TMorlaptFMI"));
    setenv("WAYLAND_DISPLAY", "wayland-7", 1);
    EXPECT_FALSE(HeldInChild("TMorlaptCNF"));
}

}  // namespace
}  // namespace nuvo::wayland
