// nuvo_k48 --idle SECONDS: its command line, and the saver it starts after idle time on
// KDE Plasma's compositor: the Wayland saver on the desktop, and the X11 one on Xvfb
// (QT_QPA_PLATFORM=xcb), whose input (xdotool on Xvfb) is apart from the session's (fake
// input on KWin), so a test sees that the saver's end alone does not start it again.
#include <gtest/gtest.h>
#include <signal.h>

#include <fcntl.h>
#include <unistd.h>

#include <thread>

#include "kde_session.h"
#include "platform/idle/idle_options.h"
#include "qt/x_session.h"

namespace nuvo::desktop_test {
namespace {

using test_support::ChildrenOf;

constexpr const char* kSaverClass = "TMorlaptFMI";
constexpr const char* kKeyA = "30";  // evdev code of the A key

struct BadArguments {
    const char* name;
    std::vector<std::string> arguments;
};

class IdleArguments : public testing::TestWithParam<BadArguments> {};

// Runs the program without any display or bus; its status and what it wrote to stderr.
std::pair<std::optional<int>, std::string> RunAlone(const std::vector<std::string>& arguments) {
    test_support::TemporaryDirectory scratch;
    const std::filesystem::path output = scratch.Path() / "stderr";
    const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    std::vector<std::string> command{"sh", "-c", "exec \"$0\" \"$@\" 2>&1", NUVO_K48_PROGRAM};
    command.insert(command.end(), arguments.begin(), arguments.end());
    test_support::ChildProcess program(command,
                                       test_support::EnvironmentWith({"DISPLAY", "WAYLAND_DISPLAY",
                                                                      "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent",
                                                                      "XDG_RUNTIME_DIR=" + scratch.Path().string()}),
                                       fd);
    close(fd);
    const std::optional<int> status = program.WaitForExit(10s);
    return {status, test_support::ReadBytes(output)};
}

TEST_P(IdleArguments, EndWithStatusOneAndSayWhatIsTaken) {
    const auto [status, message] = RunAlone(GetParam().arguments);
    EXPECT_EQ(status, 1);
    EXPECT_NE(message.find("--idle takes a whole number of seconds from 1 to 4294967"), std::string::npos)
        << message;
}

INSTANTIATE_TEST_SUITE_P(
    , IdleArguments,
    testing::Values(BadArguments{"Missing", {"--idle"}}, BadArguments{"Empty", {"--idle", ""}},
                    BadArguments{"Zero", {"--idle", "0"}}, BadArguments{"Negative", {"--idle", "-5"}},
                    BadArguments{"Signed", {"--idle", "+5"}}, BadArguments{"Fraction", {"--idle", "1.5"}},
                    BadArguments{"Letters", {"--idle", "ten"}}, BadArguments{"TrailingText", {"--idle", "5s"}},
                    BadArguments{"Blank", {"--idle", " 5"}}, BadArguments{"OneTooMany", {"--idle", "4294968"}},
                    BadArguments{"BeyondSixtyFourBits", {"--idle", "99999999999999999999"}},
                    BadArguments{"SecondNumber", {"--idle", "5", "6"}}),
    [](const testing::TestParamInfo<BadArguments>& row) { return std::string(row.param.name); });

TEST(IdleOptions, TakeTheWholeRange) {
    EXPECT_EQ(idle::ParseIdleOptions({"--idle", "1"}).seconds, 1u);
    EXPECT_EQ(idle::ParseIdleOptions({"--idle", "0600"}).seconds, 600u);
    EXPECT_EQ(idle::ParseIdleOptions({"--idle", "4294967"}).seconds, idle::kMaxIdleSeconds);
}

TEST(IdleStart, WithoutAnIdleServiceEndsWithStatusOneAndSaysWhatItNeeds) {
    const auto [status, message] = RunAlone({"--idle", "5"});
    EXPECT_EQ(status, 1);
    EXPECT_NE(message.find("xautolock"), std::string::npos) << message;
}

TEST(IdleStartOnKdeDesktop, RunsTheSaverOnTheDesktopAfterIdleTimeAndAgainAfterAKeyAndIdleTime) {
    KdeSession kde(640, 480);
    const Picture desktop = headless::PatternPicture(640, 480);
    kde.ShowPicture("Virtual-0", desktop);
    auto idle = kde.StartProgram({"--idle", "1"});
    const auto saverShown = [&] { return ChildrenOf(idle->Pid()) == 1 && kde.Capture("Virtual-0") != desktop; };
    const auto desktopShown = [&] { return ChildrenOf(idle->Pid()) == 0 && kde.Capture("Virtual-0") == desktop; };
    ASSERT_TRUE(WaitUntil(saverShown, 6s));
    kde.Input({"key", kKeyA});
    ASSERT_TRUE(WaitUntil(desktopShown, 5s));
    ASSERT_TRUE(WaitUntil(saverShown, 6s));
    idle->Terminate(10s);
    EXPECT_EQ(idle->WaitForExit(0ms), 0);
    EXPECT_EQ(kde.Capture("Virtual-0"), desktop);
}

class IdleStartOnKde : public testing::Test {
protected:
    // The saver's windows on Xvfb.
    std::size_t Savers() { return x.MappedWindowsOfClass(kSaverClass).size(); }
    bool SaverShownWithin(Milliseconds timeout) {
        return WaitUntil([&] { return Savers() == 1; }, timeout);
    }
    std::unique_ptr<ChildProcess> StartIdle(const char* seconds) {
        return kde.StartProgram({"--idle", seconds}, {"DISPLAY=" + x.DisplayName(), "QT_QPA_PLATFORM=xcb",
                                                       "XDG_CONFIG_HOME=" + x.ConfigDir().string()});
    }

    qt_test::XSession x{320, 240};
    KdeSession kde{640, 480};
};

TEST_F(IdleStartOnKde, StartsTheSaverAfterIdleTimeAndAgainOnlyAfterInputAndIdleTime) {
    auto idle = StartIdle("1");
    // Input every 300 ms for 2.4 s: never a second without input, so no saver.
    std::vector<std::string> busy;
    for (int i = 0; i < 8; ++i) busy.insert(busy.end(), {"key", kKeyA, "pause", "300"});
    kde.Input(busy);
    EXPECT_EQ(Savers(), 0u);

    ASSERT_TRUE(SaverShownWithin(4s));
    // The saver ends on its own input; the session saw none, so it is not started again.
    x.Xdotool({"key", "a"});
    ASSERT_TRUE(WaitUntil([&] { return Savers() == 0; }, 5s));
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(Savers(), 0u);
    EXPECT_TRUE(idle->Running());

    // The user comes back and goes idle again.
    kde.Input({"move", "5", "0"});
    ASSERT_TRUE(SaverShownWithin(4s));

    idle->Terminate(10s);
    EXPECT_EQ(idle->WaitForExit(0ms), 0);
    EXPECT_TRUE(WaitUntil([&] { return Savers() == 0; }, 2s));
}

TEST_F(IdleStartOnKde, NeverRunsTwoSaversWhileTheUserStaysIdle) {
    auto idle = StartIdle("1");
    ASSERT_TRUE(SaverShownWithin(4s));
    // Input the saver does not see, then idle again for longer than the idle time, while
    // the first saver still runs: no second saver starts, not even for a moment.
    kde.Input({"key", kKeyA});
    const auto until = std::chrono::steady_clock::now() + 2500ms;
    std::size_t most = 0;
    while (std::chrono::steady_clock::now() < until) {
        most = std::max(most, ChildrenOf(idle->Pid()));
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(most, 1u);
    EXPECT_EQ(Savers(), 1u);
    idle->Terminate(10s);
    EXPECT_EQ(idle->WaitForExit(0ms), 0);
}

TEST_F(IdleStartOnKde, EndsWithStatusOneAndItsSaverWhenTheCompositorGoesAway) {
    auto idle = StartIdle("1");
    ASSERT_TRUE(SaverShownWithin(4s));
    kde.KillCompositor();
    EXPECT_EQ(idle->WaitForExit(8s), 1);
    EXPECT_TRUE(WaitUntil([&] { return Savers() == 0; }, 2s));
}

}  // namespace
}  // namespace nuvo::desktop_test
