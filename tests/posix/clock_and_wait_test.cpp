/*
 * Tests the POSIX timing helpers. TickOf turns a monotonic timespec into a 32-bit millisecond
 * tick, DeadlineAfterTick turns a tick plus a delay back into an absolute timespec, and
 * WaitForReadable sleeps on a set of descriptors until one is readable or hung up, or until the
 * deadline passes. The wait tests build their deadlines with the first two helpers, so an error in
 * the clock shows up in both suites. Pipes serve as descriptors, and each case puts them in their
 * state before the wait starts.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/posix/descriptor_wait.h"
#include "platform/posix/monotonic_clock.h"

namespace nuvo::posix {
namespace {

// Whole milliseconds, with the sub-millisecond part dropped. For example, {1, 2'999'999} gives
// 1002.
std::int64_t Ms(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000 + time.tv_nsec / 1'000'000;
}

// Nanoseconds are truncated, not rounded: 999,999 ns is still tick 0. The count is taken modulo
// 2^32, so 4,294,967.296 s is tick 0 again and 5 ms later is tick 5.
TEST(MonotonicClock, TickIsTheClockInMillisecondsWrappingAt2To32) {
    EXPECT_EQ(TickOf({0, 999'999}), 0u);
    EXPECT_EQ(TickOf({1, 2'000'000}), 1002u);
    // 2^32 ms is 4294967.296 s.
    EXPECT_EQ(TickOf({4'294'967, 295'999'999}), 0xFFFFFFFFu);
    EXPECT_EQ(TickOf({4'294'967, 296'000'000}), 0u);
    EXPECT_EQ(TickOf({4'294'967, 301'000'000}), 5u);
}

struct DeadlineCase {
    const char* name;
    std::int32_t fromOffset;  // the tick `from`, relative to the tick now
    std::uint32_t milliseconds;
};

class DeadlineAfterTickTest : public testing::TestWithParam<DeadlineCase> {};

// The deadline is the instant the tick reaches from + milliseconds, whatever the full
// count's high bits are.
TEST_P(DeadlineAfterTickTest, IsWhenTheTickReachesFromPlusMilliseconds) {
    const DeadlineCase& c = GetParam();
    const timespec now = MonotonicNow();
    // A negative offset wraps through the unsigned cast, so -20 gives the tick 20 ms before now,
    // modulo 2^32.
    const std::uint32_t from = TickOf(now) + static_cast<std::uint32_t>(c.fromOffset);
    const timespec deadline = DeadlineAfterTick(from, c.milliseconds);
    EXPECT_EQ(deadline.tv_nsec % 1'000'000, 0) << "a deadline starts a tick";
    EXPECT_EQ(TickOf(deadline), from + c.milliseconds);
    const std::int64_t ahead = Ms(deadline) - Ms(now);
    // The clock may have moved on a few ms between the two reads.
    EXPECT_GE(ahead, std::int64_t{c.fromOffset} + c.milliseconds);
    EXPECT_LE(ahead, std::int64_t{c.fromOffset} + c.milliseconds + 50);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeadlineAfterTickTest,
                         testing::Values(DeadlineCase{"Now", 0, 0}, DeadlineCase{"OneFrameAhead", 0, 16},
                                         DeadlineCase{"FromAFrameAgo", -20, 16},
                                         DeadlineCase{"AlreadyPast", -1000, 16},
                                         DeadlineCase{"SecondsAhead", 0, 5000}),
                         [](const auto& row) { return std::string(row.param.name); });

// Both ends are opened close-on-exec. A closed end is set to -1 so the destructor closes each
// descriptor at most once.
class Pipe {
public:
    Pipe() { EXPECT_EQ(pipe2(ends_.data(), O_CLOEXEC), 0); }
    ~Pipe() {
        for (int end : ends_) {
            if (end >= 0) close(end);
        }
    }
    int Read() const { return ends_[0]; }
    void Write() const { EXPECT_EQ(write(ends_[1], "x", 1), 1); }
    void CloseWriteEnd() { close(std::exchange(ends_[1], -1)); }
    // A number that names no open descriptor any more.
    int CloseReadEnd() { close(ends_[0]); return std::exchange(ends_[0], -1); }

private:
    std::array<int, 2> ends_{-1, -1};
};

struct WaitCase {
    const char* name;
    std::function<std::vector<int>(Pipe& quiet, Pipe& active)> descriptors;
    bool woken;
};

class WaitForReadableTest : public testing::TestWithParam<WaitCase> {};

// A woken wait must return within 100 ms of a 150 ms deadline, so a wait that merely ran out its
// time fails. A wait that is not woken must not return before the deadline.
TEST_P(WaitForReadableTest, WakesForInputOrHangUpElseSleepsToTheDeadline) {
    Pipe quiet;
    Pipe active;
    const std::vector<int> descriptors = GetParam().descriptors(quiet, active);
    const timespec start = MonotonicNow();
    const timespec deadline = DeadlineAfterTick(TickOf(start), 150);
    const bool woken = WaitForReadable(descriptors, deadline);
    const std::int64_t slept = Ms(MonotonicNow()) - Ms(start);
    EXPECT_EQ(woken, GetParam().woken);
    if (woken) {
        EXPECT_LT(slept, 100);
    } else {
        EXPECT_GE(Ms(MonotonicNow()), Ms(deadline)) << "ended before its deadline";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WaitForReadableTest,
    testing::Values(
        WaitCase{"Readable", [](Pipe& q, Pipe& a) { a.Write(); return std::vector{q.Read(), a.Read()}; }, true},
        WaitCase{"HungUp", [](Pipe& q, Pipe& a) { a.CloseWriteEnd(); return std::vector{q.Read(), a.Read()}; }, true},
        WaitCase{"NothingArrives", [](Pipe& q, Pipe& a) { return std::vector{q.Read(), a.Read()}; }, false},
        WaitCase{"MinusOneIsIgnored", [](Pipe&, Pipe&) { return std::vector{-1, -1}; }, false},
        WaitCase{"NoDescriptors", [](Pipe&, Pipe&) { return std::vector<int>{}; }, false},
        WaitCase{"ClosedDescriptorIsIgnored",
                 [](Pipe& q, Pipe& a) { return std::vector{a.CloseReadEnd(), q.Read()}; }, false},
        WaitCase{"ClosedBesideReadable",
                 [](Pipe& q, Pipe& a) { a.Write(); return std::vector{q.CloseReadEnd(), a.Read()}; }, true}),
    [](const auto& row) { return std::string(row.param.name); });

// The handler does nothing. Since sa_flags stays zero, SA_RESTART is not set, so each alarm
// interrupts the system call that is waiting.
extern "C" void IgnoreAlarm(int) {}

// A signal that interrupts the sleep (no SA_RESTART) neither ends it early nor as an event.
TEST(WaitForReadable, SleepsOnThroughAnInterruptingSignal) {
    struct sigaction action{};
    action.sa_handler = IgnoreAlarm;
    sigemptyset(&action.sa_mask);
    struct sigaction previous{};
    ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
    itimerval timer{};
    // The alarm first fires after 20 ms and then every 20 ms, so about five signals land inside
    // the 120 ms wait.
    timer.it_value.tv_usec = 20'000;
    timer.it_interval.tv_usec = 20'000;
    ASSERT_EQ(setitimer(ITIMER_REAL, &timer, nullptr), 0);

    Pipe quiet;
    const std::array descriptors{quiet.Read()};
    const timespec deadline = DeadlineAfterTick(TickCount(), 120);
    const bool woken = WaitForReadable(descriptors, deadline);
    const timespec end = MonotonicNow();

    // The timer is stopped before the old handler returns. Otherwise a late SIGALRM could reach
    // the default action, which ends the process.
    timer = {};
    setitimer(ITIMER_REAL, &timer, nullptr);
    sigaction(SIGALRM, &previous, nullptr);
    EXPECT_FALSE(woken);
    EXPECT_GE(Ms(end), Ms(deadline));
}

}  // namespace
}  // namespace nuvo::posix
