#include "frame_looks.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace nuvo::qt_test {

int NextPhase(test_support::ExpectedFrames& frames, const std::function<Picture()>& capture, int after,
              const std::string& name) {
    Picture seen;
    int found = 0;
    WaitUntil(
        [&] {
            seen = capture();
            found = frames.PhaseShown(seen, after + 1, after + 1000).value_or(0);
            return found != 0;
        },
        3s);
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
