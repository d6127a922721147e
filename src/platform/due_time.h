#pragma once
// When delayed work comes due: one rule for sequence waits, delayed calls, delayed
// destroys, engine tasks and queued inputs.
//
// Work set `seconds` after a moment is due on the first frame whose time reaches it
// within a slack that covers the rounding of a float-authored length (a float keeps 24
// bits, so 2^-22 of the length is four times its worst error) and of the double sums of
// game time (a millionth of a frame). So 0.3 s at 120 frames per second is frame 36,
// never 37, whichever kind of work waits it and whichever type carried it.
#include <concepts>
#include <cstdint>

namespace ts {

// A length of game time as authored. A float (a scene's float field, a float argument)
// is widened to the double of the shortest decimal that reads back as that float, so
// 0.3f waits 0.3 s, not 0.30000001192…: it lands on the frame and in the due order of 0.3.
double widen_authored(float seconds);
struct Delay {
    double seconds;
    constexpr Delay(double s) : seconds(s) {}
    Delay(float s) : seconds(widen_authored(s)) {}
    template <std::integral I>
    constexpr Delay(I s) : seconds(static_cast<double>(s)) {}
};

// Frames from the moment work was set until it is due, less the slack: work is due on
// a frame that many frames (or more) after that moment. NaN stays NaN: never due.
constexpr double frames_to_due(double seconds, double inv_step) {
    const double frames = seconds * inv_step;
    return frames - frames * 0x1p-22 - 1e-6;
}

// Work set at game time `from`, due `seconds` later.
struct DueTime {
    double from = 0;
    double seconds = 0;
    double at() const { return from + seconds; }
    // Whether it is due in a frame at game time `now`, at `inv_step` frames per second.
    bool reached(double now, double inv_step) const { return (now - from) * inv_step >= frames_to_due(seconds, inv_step); }
};

}  // namespace ts
