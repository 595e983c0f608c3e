// The millisecond tick of the POSIX ports: CLOCK_MONOTONIC, so it never jumps with the
// wall clock, and the frame loop can sleep to the exact instant a tick is reached.
#pragma once

#include <time.h>

#include <cstdint>

namespace nuvo::posix {

timespec MonotonicNow();
// The tick of a CLOCK_MONOTONIC time: whole milliseconds, wrapping at 2^32.
std::uint32_t TickOf(const timespec& time);
std::uint32_t TickCount();
// The CLOCK_MONOTONIC time at which the tick will be `milliseconds` past `from`, a tick
// read a moment ago (less than 2^31 ms).
timespec DeadlineAfterTick(std::uint32_t from, std::uint32_t milliseconds);

}  // namespace nuvo::posix
