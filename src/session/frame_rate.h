#pragma once
// The clock of a replayable session and the frame-rate rule that every transport and
// every replay of a session steps by.
namespace ts {
class Engine;
}

namespace ts::session {

// Seconds since 1970 that the wall clock shows at game time 0 in a replayable session.
inline constexpr double kPlayEpoch = 1'700'000'000.0;

// The frame step before the next frame: 1/target frame rate once a component set one,
// else 1/`fps`. Served engines, the page's engine and replays of them step this way.
void follow_target_frame_rate(Engine& engine, int fps);

}  // namespace ts::session
