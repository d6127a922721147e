#pragma once
// Game time and the timers of timed sequences and delayed calls.
//
// Game time is the frame count times the step (rebased when the step changes). Waiting
// work sits in wheels of frame-keyed buckets (timer_wheel.h): parking is a push onto one
// bucket, and a frame looks only at its own bucket. Each pass takes the due entries out
// before running any of them, so work parked while they run (a wait of 0 included)
// lands in a later frame by construction. Due entries run in due-time order, then in
// start order. Runs and calls hold a weak handle to their owner and check it first.
#include <cmath>
#include <coroutine>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/handle.h"
#include "platform/component.h"
#include "platform/sequence.h"
#include "platform/timer_wheel.h"

namespace ts {

class Component;
class Engine;
struct OperationInfo;

class Scheduler {
public:
    explicit Scheduler(Engine& engine);
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Seconds per frame. Changing it keeps the current game time and re-keys the timers.
    void set_step(double seconds);
    double step() const { return step_; }
    std::int64_t frame() const { return frame_; }
    double time() const { return time_; }
    double time_of(std::int64_t frame) const { return base_time_ + static_cast<double>(frame - base_frame_) * step_; }
    // Moves the clock to the next frame.
    void advance();

    // Sequences. start() runs the first step of a released sequence for `owner`.
    void start(Component& owner, std::string name, Sequence::Handle h);
    void park(Sequence::Handle h, double seconds) {
        if (seconds < 0) seconds = 0;  // a negative wait behaves as 0; NaN never comes due
        runs_.push({h, time_ + seconds, due_frame_after(seconds), h.promise().order});
    }
    // Phase 4: resumes the runs due in the current frame.
    void resume_due();

    // Delayed calls of an owner's bound operation.
    void call_later(Component& owner, const OperationInfo& op, double seconds);
    // Phase 5: delivers the calls due in the current frame.
    void deliver_due();

    // Destroys the frames of runs whose owner is gone or has left the active hierarchy,
    // and forgets calls whose owner is gone (after a scene unload).
    void drop_dead();
    std::size_t parked_runs() const { return runs_.size(); }
    std::size_t pending_calls() const { return calls_.size(); }
    // Runs and calls whose owner has been destroyed; 0 right after drop_dead().
    std::size_t entries_of_gone_owners() const;
    // Due time of the last waiting run or delayed call whose owner can still take it,
    // or a negative value when nothing waits (waits that never come due do not count).
    double latest_due_time() const;

    // The due frame of a wait too long for any frame count, or of NaN.
    static constexpr std::int64_t kNever = INT64_MAX;

private:
    // Small on purpose (32 bytes): with many runs the buckets stream through the cache.
    // The owner check reads the promise, in the frame that is resumed next anyway.
    struct RunEntry {
        std::coroutine_handle<Sequence::promise_type> h;
        double due_time;
        std::int64_t due_frame;
        std::uint64_t order;
    };
    struct CallEntry {
        Component* owner;
        WeakHandle owner_handle;
        const OperationInfo* op;
        double due_time;
        std::int64_t due_frame;
        std::uint64_t order;
    };
    // A wait is due on the first frame whose time reaches it within a slack that covers
    // the rounding of a float-authored length (a float keeps 24 bits, so 2^-22 of the
    // length is four times its worst error) and of the double sums of game time. So
    // 0.3 s at 120 frames per second is frame 36, never 37, whichever type carried it.
    // Frames from now until a wait of `seconds` (not negative) is due: at least 1, or
    // kNever. After a step change the time left is the length.
    std::int64_t frames_ahead(double seconds) const {
        const double frames = seconds * inv_step_;
        return frames_ceil(frames - frames * 0x1p-22);
    }
    // Sequences wait the same few lengths over and over, so the last answer is kept.
    std::int64_t due_frame_after(double seconds) {
        if (seconds != cached_seconds_) {
            cached_seconds_ = seconds;
            cached_frames_ = frames_ahead(seconds);
        }
        return cached_frames_ == kNever ? kNever : frame_ + cached_frames_;
    }
    std::int64_t due_frame_at(double due_time) const {
        const double left = due_time - time_;
        const std::int64_t ahead = frames_ahead(left < 0 ? 0 : left);  // NaN stays NaN: never
        return ahead == kNever ? kNever : frame_ + ahead;
    }
    // Whole frames (at least 1) covering `frames` less a millionth for the double sums;
    // past 2^62 frames (or NaN) the answer is kNever, which no frame reaches.
    static std::int64_t frames_ceil(double frames) {
        frames -= 1e-6;
        if (!(frames < 0x1p62)) return kNever;
        std::int64_t whole = static_cast<std::int64_t>(frames);  // ceil without a libm call
        if (static_cast<double>(whole) < frames) ++whole;
        return whole < 1 ? 1 : whole;
    }
    void finish_step(Sequence::Handle h) {
        if (h.done()) finish_run(h);  // otherwise parked again
    }
    void finish_run(Sequence::Handle h);
    bool run_alive(const RunEntry& e) const;
    void rekey();

    Engine& engine_;
    double step_ = 1.0 / 120.0;
    double inv_step_ = 120.0;
    double cached_seconds_ = -1;
    std::int64_t cached_frames_ = 1;
    std::int64_t frame_ = 0;
    double time_ = 0;
    std::int64_t base_frame_ = 0;
    double base_time_ = 0;
    std::uint64_t next_order_ = 1;

    std::unordered_set<std::string> names_;  // sequence names, for fault reports
    TimerWheel<RunEntry> runs_;
    TimerWheel<CallEntry> calls_;
    std::vector<RunEntry> due_runs_;
    std::vector<CallEntry> due_calls_;
};

inline void WaitSeconds::await_suspend(Sequence::Handle h) const { h.promise().scheduler->park(h, seconds); }

}  // namespace ts
