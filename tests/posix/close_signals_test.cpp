/*
 * Tests CloseSignals, which catches each of SIGTERM, SIGINT and SIGHUP while it exists. An arrival
 * makes a pipe readable, and TakeArrived consumes that note. Ending the object puts back the
 * handlers that were there before, and a signal ignored from the start stays ignored. The
 * EndProcess variant has no pipe and ends the process with status 0. A second instance throws
 * std::logic_error while the first one is alive.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>

#include <stdexcept>
#include <string>

#include "platform/posix/close_signals.h"

namespace nuvo::posix {
namespace {

// A timeout of zero makes poll check the descriptor and return at once, without blocking.
bool Readable(int descriptor) {
    pollfd watched{descriptor, POLLIN, 0};
    return poll(&watched, 1, 0) == 1;
}

extern "C" void TestHandler(int) {}

class CloseSignalsTest : public testing::TestWithParam<int> {};

// Two signals arrive before the first take. That one take returns true and empties the pipe, so
// both the next poll and the next take find nothing.
TEST_P(CloseSignalsTest, SignalIsNotedInThePipeAndTakenOnce) {
    CloseSignals signals;
    EXPECT_FALSE(signals.TakeArrived());
    ASSERT_EQ(raise(GetParam()), 0);
    EXPECT_TRUE(Readable(signals.ReadDescriptor()));
    ASSERT_EQ(raise(GetParam()), 0);
    EXPECT_TRUE(signals.TakeArrived());
    EXPECT_FALSE(Readable(signals.ReadDescriptor()));
    EXPECT_FALSE(signals.TakeArrived());
}

TEST_P(CloseSignalsTest, EndingGivesBackTheEarlierHandler) {
    struct sigaction ours{};
    ours.sa_handler = TestHandler;
    sigemptyset(&ours.sa_mask);
    struct sigaction previous{};
    ASSERT_EQ(sigaction(GetParam(), &ours, &previous), 0);
    { CloseSignals signals; }
    struct sigaction after{};
    sigaction(GetParam(), &previous, &after);
    EXPECT_EQ(after.sa_handler, &TestHandler);
}

// `nohup` and shells start programs with signals ignored; they must stay ignored.
TEST_P(CloseSignalsTest, SignalIgnoredFromTheStartStaysIgnored) {
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction previous{};
    ASSERT_EQ(sigaction(GetParam(), &ignore, &previous), 0);
    {
        CloseSignals signals;
        ASSERT_EQ(raise(GetParam()), 0);
        EXPECT_FALSE(signals.TakeArrived());
    }
    struct sigaction after{};
    sigaction(GetParam(), &previous, &after);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
}

TEST_P(CloseSignalsTest, EndProcessVariantEndsWithStatusZero) {
    // The threadsafe style runs the death test in a fresh run of the test binary. Because the
    // block calls _Exit(3) after raise, status 0 can only come from the signal handler ending the
    // process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CloseSignals signals(CloseSignals::EndProcess{});
            raise(GetParam());
            std::_Exit(3);
        },
        testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, CloseSignalsTest, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& row) { return std::string(sigabbrev_np(row.param)); });

TEST(CloseSignals, EndProcessVariantHasNoPipe) {
    CloseSignals signals(CloseSignals::EndProcess{});
    EXPECT_EQ(signals.ReadDescriptor(), -1);
    EXPECT_FALSE(signals.TakeArrived());
}

TEST(CloseSignals, SecondInstanceIsRefused) {
    CloseSignals first;
    EXPECT_THROW(CloseSignals second, std::logic_error);
}

}  // namespace
}  // namespace nuvo::posix
