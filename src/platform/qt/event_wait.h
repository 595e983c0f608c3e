// The frame loop's sleep under Qt: to a deadline, ended early by anything that would wake
// Qt's event loop, without handling it.
//
// Qt reads the X connection on a thread of its own and wakes the main thread's glib main
// context for every batch of events it has queued, and when the connection breaks. So the
// sleep waits on the descriptors that context polls (its wake-up, Qt's socket notifiers)
// besides the given ones. Those wake-ups stay set until Qt's loop has taken them, so an
// event queued before the sleep began ends it at once.
#pragma once

#include <time.h>

#include <vector>

namespace nuvo::qt {

class EventWait {
public:
    // Descriptors that become readable on an event; -1 for none.
    EventWait(int xConnection, int signalPipe);

    // Sleeps until `deadline` on CLOCK_MONOTONIC; true if an event ended the sleep.
    bool SleepUntil(const timespec& deadline);

private:
    void CollectDescriptors();

    int xConnection_;
    int signalPipe_;
    bool qtUsesGlib_;
    std::vector<int> descriptors_;
    std::vector<char> glibDescriptors_;  // GPollFD records, kept out of this header
};

}  // namespace nuvo::qt
