// Looks at the frames a saver shows: each look waits for a frame of a later phase than the
// one seen before, so the frames are the expected ones and the wave moves on.
#pragma once

#include <functional>
#include <string>

#include "support/expected_frames.h"
#include "x_session.h"

namespace nuvo::qt_test {

// Waits for a frame later than phase `after` in what `capture` shows and returns its
// phase, or 0 (and saves what was seen) when none comes.
int NextPhase(test_support::ExpectedFrames& frames, const std::function<Picture()>& capture, int after,
              const std::string& name);

// Three looks, each at a later frame than the one before; returns the last phase seen, or
// -1 when a look saw no frame.
int ExpectAdvancingFrames(test_support::ExpectedFrames& frames, const std::function<Picture()>& capture,
                          const std::string& name, int after = 0);

}  // namespace nuvo::qt_test
