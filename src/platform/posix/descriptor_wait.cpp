/*
 * Sleeps in ppoll toward an absolute CLOCK_MONOTONIC deadline, working out the time left on each
 * pass so that an interrupted wait or a closed descriptor does not stretch it.
 */
#include "platform/posix/descriptor_wait.h"

#include <poll.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace nuvo::posix {
namespace {

std::int64_t Nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

bool WaitForReadable(std::span<const int> descriptors, const timespec& deadline) {
    std::vector<pollfd> watched;
    watched.reserve(descriptors.size());
    for (const int descriptor : descriptors) {
        // Negative descriptors are dropped here, so watched may be empty, and ppoll then only
        // sleeps.
        if (descriptor >= 0) watched.push_back({descriptor, POLLIN, 0});
    }
    for (;;) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const std::int64_t left = Nanoseconds(deadline) - Nanoseconds(now);
        if (left <= 0) return false;
        // Example: 1.5 s left splits into tv_sec 1 and tv_nsec 500000000.
        const timespec timeout{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
        const int ready = ppoll(watched.data(), watched.size(), &timeout, nullptr);
        if (ready == 0) return false;
        if (ready < 0) {
            // A signal interrupted the wait; the next pass works out what is left of the deadline.
            if (errno == EINTR) continue;
            // Nothing to watch with: still no busy wait, only no early end.
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
            }
            return false;
        }
        bool event = false;
        for (pollfd& descriptor : watched) {
            if (descriptor.revents & POLLNVAL) {
                descriptor.fd = -1;  // closed under us: not an event, and ignored from now on
            } else if (descriptor.revents != 0) {
                event = true;
            }
        }
        // If only closed descriptors were reported, the loop waits again for the rest of the time.
        if (event) return true;
    }
}

}  // namespace nuvo::posix
