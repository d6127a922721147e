#pragma once
// Game time and the timers of timed sequences and delayed calls.
//
// Game time is the frame count times the step (rebased when the step changes). Waiting
// work sits in a wheel of frame-keyed buckets: parking is a push onto one bucket, and a
// frame looks only at its own bucket. Each pass takes the due entries out of the bucket
// before running any of them, so work parked while they run (a wait of 0 included)
// lands in a later frame by construction. Due entries run in due-time order, then in
// start order. Runs and calls hold a weak handle to their owner and check it first.
#include <coroutine>
#include <cstdint>
#include <vector>

#include "platform/handle.h"
#include "platform/sequence.h"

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
    void park(Sequence::Handle h, double seconds);
    // Phase 4: resumes the runs due in the current frame.
    void resume_due();

    // Delayed calls of an owner's bound operation.
    void call_later(Component& owner, const OperationInfo& op, double seconds);
    // Phase 5: delivers the calls due in the current frame.
    void deliver_due();

    // Destroys the frames of runs whose owner is gone or has left the active hierarchy,
    // and forgets calls whose owner is gone (after a scene unload).
    void drop_dead();
    std::size_t parked_runs() const { return runs_count_; }
    // Due time of the last waiting run or delayed call whose owner can still take it,
    // or a negative value when nothing waits.
    double latest_due_time() const;
    std::size_t pending_calls() const { return calls_count_; }

private:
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
    static constexpr std::size_t kBuckets = 1024;

    std::int64_t due_frame_for(double due_time) const;
    void finish_step(Sequence::Handle h);
    bool run_alive(const Sequence::promise_type& p) const;
    void rekey();

    Engine& engine_;
    double step_ = 1.0 / 120.0;
    std::int64_t frame_ = 0;
    double time_ = 0;
    std::int64_t base_frame_ = 0;
    double base_time_ = 0;
    std::uint64_t next_order_ = 1;

    std::vector<std::vector<RunEntry>> run_buckets_;
    std::vector<std::vector<CallEntry>> call_buckets_;
    std::vector<RunEntry> due_runs_;    // reused every frame
    std::vector<CallEntry> due_calls_;  // reused every frame
    std::size_t runs_count_ = 0;
    std::size_t calls_count_ = 0;
};

}  // namespace ts
