// nuvo_k48 --idle on GNOME, where mutter offers no idle protocol: through its idle monitor on
// the session bus.
#include <gtest/gtest.h>

#include <thread>

#include "gnome/gnome_session.h"
#include "support/child_process.h"

namespace nuvo::gnome_test {
namespace {

using test_support::ChildrenOf;

constexpr unsigned kTabKeysym = 0xff09;
constexpr unsigned kLetterAKeysym = 0x61;

std::unique_ptr<ChildProcess> ShowPattern(GnomeSession& session) {
    auto client = std::make_unique<ChildProcess>(std::vector<std::string>{BuiltProgram(NUVO_GNOME_PICTURE_PROGRAM)},
                                                 session.Environment());
    const Picture pattern = headless::PatternPicture(640, 480);
    if (!qt_test::WaitUntil([&] { return session.Screenshot() == pattern; }, 10s))
        throw std::runtime_error("the picture client did not show");
    return client;
}

TEST(GnomeIdleTest, StartsTheSaverAfterIdleTimeNotWhileInputComesAndAgainAfterInputAndIdleTime) {
    GnomeSession session({"640x480"});
    const auto client = ShowPattern(session);
    session.GrantScreenshotPermission();
    session.StartInput();
    const Picture desktop = session.Screenshot();
    ChildProcess idle({BuiltProgram(NUVO_K48_PROGRAM), "--idle", "2"}, session.Environment());
    // A key every 500 ms for 3 s: never two seconds without input.
    for (int i = 0; i < 6; ++i) {
        session.PressKey(kTabKeysym);
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(ChildrenOf(idle.Pid()), 0u);
    }
    const auto saverShown = [&] { return ChildrenOf(idle.Pid()) == 1 && session.Screenshot() != desktop; };
    const auto desktopShown = [&] { return ChildrenOf(idle.Pid()) == 0 && session.Screenshot() == desktop; };
    ASSERT_TRUE(qt_test::WaitUntil(saverShown, 6s));
    // The shell gives the saver's window the keyboard a moment after it shows.
    std::this_thread::sleep_for(1s);
    session.PressKey(kLetterAKeysym);
    ASSERT_TRUE(qt_test::WaitUntil(desktopShown, 5s));
    ASSERT_TRUE(qt_test::WaitUntil(saverShown, 6s));
    idle.Terminate(10s);
    EXPECT_EQ(idle.WaitForExit(0ms), 0);
    EXPECT_TRUE(qt_test::WaitUntil([&] { return session.Screenshot() == desktop; }, 3s));
}

}  // namespace
}  // namespace nuvo::gnome_test
