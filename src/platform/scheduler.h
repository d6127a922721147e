#pragma once
// Game time and the timers of timed sequences and delayed calls.
//
// Game time is the frame count times the step (rebased when the step changes). Waiting
// work sits in wheels of frame-keyed buckets (timer_wheel.h): parking is a push onto one
// bucket, and a frame looks only at its own bucket. Each pass takes the due entries out
// before running any of them, so work parked while they run (a wait of 0 included)
// lands in a later frame by construction. Due entries run in due-time order, then in
// start order. A run's owner is checked before each step: it must be alive and must not
// have left the active hierarchy since the run started. A call's owner must be alive.
//
// Runs keep their data small: a bucket entry is the frame and the due time; the frame
// (from the scheduler's pool) holds the owner's row in a table of owners, the name's
// index, the start order and the wait. What the scheduler keeps beside them is bounded
// by what the scene holds: a row per tracked slot that started a run, a name per name.
#include <coroutine>
#include <cstdint>
#include <deque>
#include <exception>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/component.h"
#include "platform/frame_pool.h"
#include "platform/handle.h"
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
    double frames_per_second() const { return inv_step_; }
    std::int64_t frame() const { return frame_; }
    double time() const { return time_; }
    double time_of(std::int64_t frame) const { return base_time_ + static_cast<double>(frame - base_frame_) * step_; }
    // Moves the clock to the next frame.
    void advance();

    // Sequences. start() runs the first step of a released sequence for `owner`.
    void start(Component& owner, std::string_view name, Sequence::Handle h);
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
    static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

    // The scheduler that a run's frame belongs to.
    static Scheduler& of(Sequence::Handle h) { return *static_cast<Scheduler*>(FramePool::owner_of(h.address())); }
    FramePool& frame_pool() { return pool_; }
    // A run's step ended in a fault; reported when the step returns.
    void fault(std::exception_ptr e) { fault_ = std::move(e); }

private:
    // 16 bytes: a frame's buckets stream through the cache, and everything else a step
    // reads is in the frame that is resumed anyway or in the few rows of its owners.
    struct RunEntry {
        Sequence::Handle h;
        double due_time;
        std::uint64_t order() const { return h.promise().order; }
    };
    struct CallEntry {
        Component* owner;
        WeakHandle owner_handle;
        const OperationInfo* op;
        double due_time;
        std::uint64_t order_;
        std::uint64_t order() const { return order_; }
    };
    // The runs of one tracked slot. A run is alive while the slot holds the component
    // that started it (handle), in the epoch it started in: `epoch` is the epoch of the
    // latest start, and runs started before the latest change of epoch (min_order) or
    // before the slot's current component took it (owner_since_, kept apart) are over.
    struct OwnerRow {
        Component* owner = nullptr;
        WeakHandle handle;
        std::uint32_t epoch = 0;
        std::uint64_t min_order = 0;
    };
    bool run_alive(std::uint64_t order, std::uint32_t row) const;
    bool owner_gone(std::uint64_t order, std::uint32_t row) const;
    std::uint32_t own(Component& owner, std::uint64_t order);
    std::uint32_t intern(std::string_view name);

    // Frames from now until a wait of `seconds` (not negative) is due, by the rule of
    // due_time.h: at least 1, or kNever. After a step change the time left is the length.
    std::int64_t frames_ahead(double seconds) const { return frames_ceil(frames_to_due(seconds, inv_step_)); }
    // Sequences wait the same few lengths over and over, so the last answer is kept for
    // the rest of the frame.
    std::int64_t due_frame_after(double seconds) {
        if (seconds != cached_seconds_) {
            cached_seconds_ = seconds;
            const std::int64_t ahead = frames_ahead(seconds);
            cached_due_ = ahead == kNever ? kNever : frame_ + ahead;
        }
        return cached_due_;
    }
    std::int64_t due_frame_at(double due_time) const {
        const double left = due_time - time_;
        const std::int64_t ahead = frames_ahead(left < 0 ? 0 : left);  // NaN stays NaN: never
        return ahead == kNever ? kNever : frame_ + ahead;
    }
    // Whole frames (at least 1) covering `frames`; past 2^62 frames (or NaN) the answer
    // is kNever, which no frame reaches.
    static std::int64_t frames_ceil(double frames) {
        if (!(frames < 0x1p62)) return kNever;
        std::int64_t whole = static_cast<std::int64_t>(frames);  // ceil without a libm call
        if (static_cast<double>(whole) < frames) ++whole;
        return whole < 1 ? 1 : whole;
    }
    // A run's step has returned: a finished run is destroyed, its fault (if any) reported;
    // one that waits is parked.
    void step_returned(Sequence::Handle h, std::uint64_t order) {
        if (h.done()) [[unlikely]] {
            finish_run(h, order);
            return;
        }
        double seconds = h.promise().wait;
        if (seconds < 0) seconds = 0;  // a negative wait behaves as 0; NaN never comes due
        runs_.emplace(due_frame_after(seconds), time_ + seconds, order).h = h;
    }
    void finish_run(Sequence::Handle h, std::uint64_t order);

    FramePool pool_;  // first: frames go back to it as the members below are destroyed
    Engine& engine_;
    double step_ = 1.0 / 120.0;
    double inv_step_ = 120.0;
    double cached_seconds_ = std::numeric_limits<double>::quiet_NaN();  // equal to no length
    std::int64_t cached_due_ = 1;
    std::int64_t frame_ = 0;
    double time_ = 0;
    std::int64_t base_frame_ = 0;
    double base_time_ = 0;
    std::uint64_t next_order_ = 1;
    std::exception_ptr fault_;

    std::vector<OwnerRow> owners_;  // by tracked slot
    std::vector<std::uint64_t> owner_since_;  // beside them: read only to tell a gone owner
    std::deque<std::string> names_;  // run names, for fault reports
    std::unordered_map<std::string_view, std::uint32_t> name_rows_;
    std::uint32_t last_name_ = 0;
    // Runs: a level-0 round of 4,096 frames (34 s at 120 frames per second) holds the
    // waits of scenes without moving them; calls are fewer and shorter.
    TimerWheel<RunEntry, 12> runs_;
    TimerWheel<CallEntry> calls_;
};

inline void Sequence::promise_type::unhandled_exception() noexcept {
    Scheduler::of(Sequence::Handle::from_promise(*this)).fault(std::current_exception());
}

}  // namespace ts
