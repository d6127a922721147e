#pragma once
// A scene's time since it loaded, kept so that any frame of it can be shown again: what
// the frames gathered (the effects and the inputs that reached the engine) and, now and
// then, the state folded from them. The state at a frame is the kept state before it
// with the effects since folded over it again: the engine's own fold, never a guess.
//
// Memory is bounded (Limits): so many effects and frames (past either, the oldest quarter
// goes and the earliest frame kept moves on) and folded states (past them every other one
// goes, and they are kept twice as far apart).
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "session/session.h"
#include "session/state_snapshot.h"

namespace ts::session {

class Rewind {
public:
    struct Limits {
        std::size_t effects = 50000;  // about 9 MB; half an hour of busy play
        std::size_t frames = std::size_t{1} << 19;  // 4 MB of their times: 2.4 h at 60 frames a second
        std::size_t states = 64;
        std::size_t state_bytes = std::size_t{8} << 20;  // of the kept states together, whatever the scene's size
        std::size_t spacing = 256;  // effects between kept states, at first
    };
    Rewind() = default;
    explicit Rewind(Limits limits) : limits_(limits), spacing_(limits.spacing) {}

    // An input that reached the engine, where the timeline marks it.
    struct Mark {
        std::int64_t frame = 0;
        double time = 0;
        std::string input;  // "down", "drag 0.5", "ad close", ...
        std::string target;
    };

    // What frames gathered, before the fold takes it (a scene load starts over), and the
    // frame that ran last with its game time: every effect of it is in.
    void keep(const Gathered& gathered, std::int64_t frame, double time);

    bool empty() const { return !scene_; }
    const SceneLoad& scene() const { return *scene_; }
    // The frames that can be shown: from the scene's load (or the earliest one the bound
    // left) to the last frame kept.
    std::int64_t first_frame() const { return first_frame_; }
    std::int64_t last_frame() const { return first_frame_ + static_cast<std::int64_t>(times_.size()) - 1; }
    // Whether the first frame is the scene's load (the bound let nothing go).
    bool from_load() const { return from_load_; }
    double time_of(std::int64_t frame) const;
    // The state at the end of `frame`, between first_frame() and last_frame().
    StateSnapshot state_at(std::int64_t frame) const;
    const std::deque<Mark>& marks() const { return marks_; }
    // The effects kept, in trace order: the scene's load and those after it, while
    // from_load(); else those after the end of first_frame().
    template <class F>
    void each_effect(F&& f) const {
        if (from_load_) f(load_);
        for (const auto& e : effects_)
            if (from_load_ || e.frame > first_frame_) f(e);
    }

    // What is kept, in bytes (an estimate from the sizes of its parts).
    std::size_t bytes() const;
    std::size_t states_kept() const { return states_.size(); }
    std::size_t state_bytes() const { return states_.size() * state_bytes_; }
    std::size_t effects_kept() const { return effects_.size(); }

private:
    struct Kept {
        std::int64_t frame;     // the state at the end of this frame
        std::uint64_t effects;  // after this many effects (counted from the load)
        StateSnapshot state;
    };
    void start(const Published& load);
    void frame_done(std::int64_t frame, double time);
    bool drop_oldest();  // false when the kept frames are one

    std::shared_ptr<const SceneLoad> scene_;
    Effect load_;
    StateSnapshot state_;             // folded up to the last effect kept
    std::deque<Effect> effects_;      // after the load (or the first kept state, once the bound let some go)
    std::uint64_t dropped_ = 0;       // effects counted from the load that the bound let go
    std::vector<Kept> states_;        // in frame order; the first is at first_frame_
    std::deque<double> times_;        // of first_frame_, first_frame_ + 1, ...
    std::deque<Mark> marks_;
    std::int64_t first_frame_ = 0;
    bool from_load_ = true;
    Limits limits_;
    std::size_t spacing_ = limits_.spacing;
    std::size_t state_bytes_ = 0;     // one kept state's, estimated
};

// What a page that shows `shown` (a StateSnapshot::to_value; null: nothing yet) draws
// again to show `now`, another such value: its members but the objects, and "objects"
// with each object that differs, {PATH: its whole state, or null where it is no more}.
std::string state_change_json(const Value& shown, const Value& now);

}  // namespace ts::session
