/*
 * Recomputes the frames the saver shows of a frozen picture, to find which phase a captured screen
 * shows. The constructor copies the frozen pixels into source_ once. PhaseShown then composes each
 * phase from source_ into display_, using strips cut for the screen's size, and compares the
 * result row by row. display_ is reused, each compose overwriting the last phase's frame.
 */
#include "support/expected_frames.h"

#include <algorithm>

namespace nuvo::test_support {

ExpectedFrames::ExpectedFrames(PictureView frozen, const TWaveSettings& settings)
    : ExpectedFrames(frozen, settings, frozen.width, frozen.height) {}

ExpectedFrames::ExpectedFrames(PictureView frozen, const TWaveSettings& settings, int screenWidth, int screenHeight)
    : screenWidth_(screenWidth),
      screenHeight_(screenHeight),
      settings_(settings),
      source_(frozen.width, frozen.height, AllocateHeapBitmapMemory(frozen.width, frozen.height)),
      display_(frozen.width, frozen.height, AllocateHeapBitmapMemory(frozen.width, frozen.height)),
      sourceCanvas_(source_),
      displayCanvas_(display_) {
    // frozen.pixels must hold no more than width*height values, the size of source_.
    std::copy(frozen.pixels.begin(), frozen.pixels.end(), source_.Pixels());
}

std::optional<int> ExpectedFrames::PhaseShown(PictureView screen, int from, int to) {
    // A screen of another size returns before any frame is composed.
    if (screen.width != screenWidth_ || screen.height != screenHeight_) return std::nullopt;
    // Where the screen is larger than the frames, it shows what lies beneath the saver.
    const int width = std::min(screen.width, display_.Width());
    const int height = std::min(screen.height, display_.Height());
    const auto shows = [&] {
        for (int y = 0; y < height; ++y) {
            const auto screenRow = screen.pixels.begin() + static_cast<std::ptrdiff_t>(y) * screen.width;
            if (!std::equal(screenRow, screenRow + width, display_.Row(y))) return false;
        }
        return true;
    };
    // Phases are tried in increasing order, so the earliest match wins; with `from` greater than
    // `to`, nothing is composed and the result is empty.
    for (int phase = from; phase <= to; ++phase) {
        composer_.Compose(displayCanvas_, sourceCanvas_,
                          WaveStrips(screenWidth_, screenHeight_, settings_, static_cast<double>(phase)));
        if (shows()) return phase;
    }
    return std::nullopt;
}

}  // namespace nuvo::test_support
