// The Linux program's entry: picks the port by what the command line asks for.
#pragma once

namespace nuvo::posix {
class FrameLog;
}

namespace nuvo::linux_entry {

// Runs nuvo_k48 with these arguments and returns its exit status. `frameLog` (or null)
// times the frames the saver shows.
int Run(int argc, char* argv[], posix::FrameLog* frameLog);

}  // namespace nuvo::linux_entry
