// Waits for display frames of the shared frame clock: the event that ends
// "nothing more happens for this view" in tests of animated views.
#pragma once

#include "async/frame_clock.h"
#include "support/run_task.h"

namespace testing_support {

// Runs the event loop until `count` more frames have ticked (and the paints
// they asked for had a turn), at most 10 s.
inline bool waitFrames(int count)
{
    int left = count;
    morvi::FrameRequest *self = nullptr;
    morvi::FrameRequest pump([&](double) {
        if (--left > 0)
            self->request();
    });
    self = &pump;
    pump.request();
    const bool ticked = waitUntil([&] { return left <= 0; });
    // Paints asked for in the last frame come on the next pass of the loop.
    QCoreApplication::processEvents();
    return ticked;
}

}  // namespace testing_support
