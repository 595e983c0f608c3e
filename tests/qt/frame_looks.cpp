#include "frame_looks.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace nuvo::qt_test {

int NextPhase(test_support::ExpectedFrames& frames, const std::function<Picture()>& capture, int after,
              const std::string& name) {
    // A look can see a frame half drawn (an image sent in pieces), which matches no phase;
    // the search of a look is kept short so that many looks fit in the wait even on a
    // loaded machine: the suites run at speed 400 (105 ms a frame), which goes through 200
    // phases in 21 s, far longer than the wait.
    Picture seen;
    int found = 0;
    WaitUntil(
        [&] {
            seen = capture();
            found = frames.PhaseShown(seen, after + 1, after + 200).value_or(0);
            return found != 0;
        },
        6s);
    if (found == 0) {
        const auto file = std::filesystem::temp_directory_path() / ("nuvo_frames_" + name + ".ppm");
        SavePicture(seen, file);
        ADD_FAILURE() << name << ": no frame after phase " << after << " (what was seen: " << file << ")";
    }
    return found;
}

int ExpectAdvancingFrames(test_support::ExpectedFrames& frames, const std::function<Picture()>& capture,
                          const std::string& name, int after) {
    for (int look = 0; look < 3 && after >= 0; ++look) {
        const int phase = NextPhase(frames, capture, after, name + "_look" + std::to_string(look));
        if (phase == 0) return -1;
        after = phase;
    }
    return after;
}

}  // namespace nuvo::qt_test
