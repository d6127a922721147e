#include "platform/scheduler.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"

namespace ts {

namespace {
// A wait lands on the first frame whose time is within this many frames of its due
// time, so 0.3 s at 120 frames per second is frame 36, not 37 through rounding.
constexpr double kFrameTolerance = 1e-6;
}  // namespace

void WaitSeconds::await_suspend(Sequence::Handle h) const { h.promise().scheduler->park(h, seconds); }

Scheduler::Scheduler(Engine& engine) : engine_(engine), run_buckets_(kBuckets), call_buckets_(kBuckets) {}

Scheduler::~Scheduler() {
    for (auto& b : run_buckets_)
        for (auto& e : b) e.h.destroy();
}

void Scheduler::set_step(double seconds) {
    if (!(seconds > 0) || seconds == step_) return;
    base_time_ = time_;
    base_frame_ = frame_;
    step_ = seconds;
    rekey();
}

void Scheduler::advance() {
    ++frame_;
    time_ = time_of(frame_);
}

std::int64_t Scheduler::due_frame_for(double due_time) const {
    const double frames = (due_time - base_time_) / step_;
    std::int64_t f = base_frame_ + static_cast<std::int64_t>(std::ceil(frames - kFrameTolerance));
    return std::max(f, frame_ + 1);
}

void Scheduler::rekey() {
    for (std::size_t i = 0; i < kBuckets; ++i) {
        auto runs = std::move(run_buckets_[i]);
        run_buckets_[i].clear();
        for (auto& e : runs) {
            e.due_frame = due_frame_for(e.due_time);
            run_buckets_[static_cast<std::size_t>(e.due_frame) & (kBuckets - 1)].push_back(e);
        }
        auto calls = std::move(call_buckets_[i]);
        call_buckets_[i].clear();
        for (auto& e : calls) {
            e.due_frame = due_frame_for(e.due_time);
            call_buckets_[static_cast<std::size_t>(e.due_frame) & (kBuckets - 1)].push_back(e);
        }
    }
}

bool Scheduler::run_alive(const Sequence::promise_type& p) const {
    return p.owner_handle.alive() && p.owner->epoch() == p.epoch;
}

void Scheduler::start(Component& owner, std::string name, Sequence::Handle h) {
    auto& p = h.promise();
    p.owner = &owner;
    p.owner_handle = owner.handle();
    p.epoch = owner.epoch();
    p.order = next_order_++;
    p.scheduler = this;
    p.name = std::move(name);
    h.resume();
    finish_step(h);
}

void Scheduler::park(Sequence::Handle h, double seconds) {
    if (!(seconds > 0)) seconds = 0;  // NaN and negative waits behave as 0
    const double due = time_ + seconds;
    const std::int64_t f = due_frame_for(due);
    run_buckets_[static_cast<std::size_t>(f) & (kBuckets - 1)].push_back({h, due, f, h.promise().order});
    ++runs_count_;
}

// After a step: a finished run is destroyed here, and its fault, if any, reported.
void Scheduler::finish_step(Sequence::Handle h) {
    if (!h.done()) return;  // parked again
    auto& p = h.promise();
    if (p.fault) {
        const Component* owner = p.owner_handle.alive() ? p.owner : nullptr;
        engine_.report_fault(owner, p.name, p.fault);
    }
    h.destroy();
}

void Scheduler::resume_due() {
    auto& bucket = run_buckets_[static_cast<std::size_t>(frame_) & (kBuckets - 1)];
    due_runs_.clear();
    std::size_t keep = 0;
    for (std::size_t i = 0; i < bucket.size(); ++i) {
        if (bucket[i].due_frame <= frame_) due_runs_.push_back(bucket[i]);
        else bucket[keep++] = bucket[i];
    }
    bucket.resize(keep);
    runs_count_ -= due_runs_.size();
    if (due_runs_.size() > 1)
        std::sort(due_runs_.begin(), due_runs_.end(), [](const RunEntry& a, const RunEntry& b) {
            return a.due_time != b.due_time ? a.due_time < b.due_time : a.order < b.order;
        });
    for (const auto& e : due_runs_) {
        if (!run_alive(e.h.promise())) {
            e.h.destroy();  // suspended: safe to destroy
            continue;
        }
        e.h.resume();
        finish_step(e.h);
    }
    due_runs_.clear();
}

void Scheduler::call_later(Component& owner, const OperationInfo& op, double seconds) {
    if (!(seconds > 0)) seconds = 0;
    const double due = time_ + seconds;
    const std::int64_t f = due_frame_for(due);
    call_buckets_[static_cast<std::size_t>(f) & (kBuckets - 1)].push_back({&owner, owner.handle(), &op, due, f, next_order_++});
    ++calls_count_;
}

void Scheduler::deliver_due() {
    auto& bucket = call_buckets_[static_cast<std::size_t>(frame_) & (kBuckets - 1)];
    due_calls_.clear();
    std::size_t keep = 0;
    for (std::size_t i = 0; i < bucket.size(); ++i) {
        if (bucket[i].due_frame <= frame_) due_calls_.push_back(bucket[i]);
        else bucket[keep++] = bucket[i];
    }
    bucket.resize(keep);
    calls_count_ -= due_calls_.size();
    if (due_calls_.size() > 1)
        std::sort(due_calls_.begin(), due_calls_.end(), [](const CallEntry& a, const CallEntry& b) {
            return a.due_time != b.due_time ? a.due_time < b.due_time : a.order < b.order;
        });
    for (const auto& e : due_calls_) {
        if (!e.owner_handle.alive()) continue;  // lost with its component
        engine_.invoke(*e.owner, *e.op);
    }
    due_calls_.clear();
}

double Scheduler::latest_due_time() const {
    double latest = -1;
    for (const auto& b : run_buckets_)
        for (const auto& e : b)
            if (run_alive(e.h.promise())) latest = std::max(latest, e.due_time);
    for (const auto& b : call_buckets_)
        for (const auto& e : b)
            if (e.owner_handle.alive()) latest = std::max(latest, e.due_time);
    return latest;
}

void Scheduler::drop_dead() {
    for (auto& b : run_buckets_) {
        std::size_t keep = 0;
        for (std::size_t i = 0; i < b.size(); ++i) {
            if (run_alive(b[i].h.promise())) {
                b[keep++] = b[i];
            } else {
                b[i].h.destroy();
                --runs_count_;
            }
        }
        b.resize(keep);
    }
    for (auto& b : call_buckets_) {
        std::size_t before = b.size();
        std::erase_if(b, [](const CallEntry& e) { return !e.owner_handle.alive(); });
        calls_count_ -= before - b.size();
    }
}

}  // namespace ts
