/*
 * Derives the 32-bit millisecond tick from CLOCK_MONOTONIC and turns a tick plus a delay back into
 * an absolute CLOCK_MONOTONIC deadline.
 */
#include "platform/posix/monotonic_clock.h"

namespace nuvo::posix {
namespace {

std::uint64_t Milliseconds(const timespec& time) {
    return static_cast<std::uint64_t>(time.tv_sec) * 1000u + static_cast<std::uint64_t>(time.tv_nsec) / 1'000'000u;
}

}  // namespace

timespec MonotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

std::uint32_t TickOf(const timespec& time) { return static_cast<std::uint32_t>(Milliseconds(time)); }

std::uint32_t TickCount() { return TickOf(MonotonicNow()); }

timespec DeadlineAfterTick(std::uint32_t from, std::uint32_t milliseconds) {
    const std::uint64_t nowMs = Milliseconds(MonotonicNow());
    // Back from the full count to the one whose low 32 bits are `from`.
    const std::uint64_t fromMs = nowMs - static_cast<std::uint32_t>(static_cast<std::uint32_t>(nowMs) - from);
    const std::uint64_t deadlineMs = fromMs + milliseconds;
    // Example: 12345 ms gives 12 s and 345000000 ns.
    return {static_cast<time_t>(deadlineMs / 1000u), static_cast<long>(deadlineMs % 1000u) * 1'000'000L};
}

}  // namespace nuvo::posix
