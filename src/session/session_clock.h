#pragma once
// The date and time of a page's session, served or in the page: the start of the session
// plus game time, so the clock and the frames agree; a session that starts at the play
// epoch reads the very clock a replay of it reads.
#include "platform/engine.h"
#include "platform/wall_clock.h"

namespace ts::session {

class SessionClock : public WallClock {
public:
    SessionClock(const Engine& e, double epoch) : engine_(e), epoch_(epoch) {}
    double now() const override { return epoch_ + engine_.time(); }

private:
    const Engine& engine_;
    double epoch_;
};

}  // namespace ts::session
