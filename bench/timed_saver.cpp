// nuvo_k48 with its frames timed: the program itself, with a frame log attached when
// NUVO_K48_FRAME_LOG names a file. bench/run and the frame log's test run this build; the
// installed program has no such switch.
#include <cstdlib>
#include <optional>

#include "platform/linux/entry.h"
#include "platform/posix/frame_log.h"

int main(int argc, char* argv[]) {
    std::optional<nuvo::posix::FrameLog> log;
    if (const char* path = std::getenv("NUVO_K48_FRAME_LOG"); path != nullptr && path[0] != '\0') log.emplace(path);
    return nuvo::linux_entry::Run(argc, argv, log ? &*log : nullptr);
}
