// The frame loop's sleep on POSIX systems: to a deadline on CLOCK_MONOTONIC, ended early
// by any descriptor that has something to read (an X or Wayland connection, the signal
// pipe), without reading it.
#pragma once

#include <time.h>

#include <span>

namespace nuvo::posix {

// True when one of `descriptors` is readable or hung up, false once `deadline` passed.
// Descriptors of -1 are left out, and so is one found closed. A signal does not end the
// sleep early by itself (its handler writes to the pipe that does).
bool WaitForReadable(std::span<const int> descriptors, const timespec& deadline);

}  // namespace nuvo::posix
