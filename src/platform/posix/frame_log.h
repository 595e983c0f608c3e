// The frame log that bench/run times the saver by: a port it is attached to appends one
// line per frame shown, "START BEGIN END", the CLOCK_MONOTONIC microseconds of the last
// tick read before the present (the read that ended the frame's wait) and of the two ends
// of the present. Only the bench's build of the program attaches one.
#pragma once

#include <time.h>

#include <cstdint>
#include <filesystem>

namespace nuvo::posix {

class FrameLog {
public:
    // Appends to `file`; a file that cannot be opened leaves the log off.
    explicit FrameLog(const std::filesystem::path& file);
    ~FrameLog();
    FrameLog(const FrameLog&) = delete;
    FrameLog& operator=(const FrameLog&) = delete;

    // Each does nothing when the log is off.
    void TickRead(const timespec& now);
    void PresentBegins();
    // Appends the frame's line.
    void PresentEnded();

private:
    int descriptor_ = -1;
    std::int64_t lastTickReadUs_ = 0;
    std::int64_t presentBeginUs_ = 0;
};

}  // namespace nuvo::posix
