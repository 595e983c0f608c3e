// nuvo_k48 --idle on sway, through the compositor's idle protocol: the saver on the desktop
// after idle time, not while keys keep coming, again only after input and idle time, and
// gone with SIGTERM.
#include <gtest/gtest.h>

#include <thread>

#include "sway_session.h"

namespace nuvo::wayland_test {
namespace {

using test_support::ChildrenOf;

TEST(IdleStart, RunsTheSaverAfterIdleTimeNotWhileKeysComeAndAgainAfterAKeyAndIdleTime) {
    SwaySession session(320, 240);
    const Picture desktop = headless::PatternPicture(320, 240);
    session.ShowPicture("HEADLESS-1", desktop);
    auto idle = session.StartProgram({"--idle", "1"});
    // A key every 400 ms for 2.8 s: never a second without input.
    std::vector<std::string> keys;
    for (int i = 0; i < 7; ++i) keys.insert(keys.end(), {"-k", "Tab", "-s", "400"});
    session.Type(keys);
    EXPECT_EQ(ChildrenOf(idle->Pid()), 0u);

    const auto saverShown = [&] { return ChildrenOf(idle->Pid()) == 1 && session.Capture("HEADLESS-1") != desktop; };
    const auto desktopShown = [&] {
        return ChildrenOf(idle->Pid()) == 0 && session.Capture("HEADLESS-1") == desktop;
    };
    ASSERT_TRUE(WaitUntil(saverShown, 6s));
    session.Type({"-k", "a"});
    ASSERT_TRUE(WaitUntil(desktopShown, 5s));
    ASSERT_TRUE(WaitUntil(saverShown, 6s));
    idle->Terminate(10s);
    EXPECT_EQ(idle->WaitForExit(0ms), 0);
    EXPECT_EQ(session.Capture("HEADLESS-1"), desktop);
}

}  // namespace
}  // namespace nuvo::wayland_test
