#include "platform/scheduler.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/engine.h"

namespace ts {

double widen_authored(float seconds) {
    if (!std::isfinite(seconds)) return seconds;
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, seconds);  // shortest form
    double d = seconds;
    std::from_chars(text, written.ptr, d);
    return d;
}

Scheduler::Scheduler(Engine& engine) : engine_(engine) {}

Scheduler::~Scheduler() {
    // Copies of the handles: some libraries' destroy() and resume() are not const.
    runs_.for_each([](const RunEntry& e) {
        auto h = e.h;
        h.destroy();
    });
}

void Scheduler::set_step(double seconds) {
    if (!(seconds > 0) || seconds == step_) return;
    base_time_ = time_;
    base_frame_ = frame_;
    step_ = seconds;
    inv_step_ = 1.0 / seconds;
    cached_seconds_ = -1;
    runs_.rekey([this](RunEntry& e) { e.due_frame = due_frame_at(e.due_time); });
    calls_.rekey([this](CallEntry& e) { e.due_frame = due_frame_at(e.due_time); });
}

void Scheduler::advance() {
    ++frame_;
    time_ = time_of(frame_);
}

bool Scheduler::run_alive(const RunEntry& e) const {
    const auto& p = e.h.promise();
    return p.owner_handle.alive() && p.owner->epoch() == p.epoch;
}

void Scheduler::start(Component& owner, std::string name, Sequence::Handle h) {
    auto& p = h.promise();
    p.owner = &owner;
    p.owner_handle = owner.handle();
    p.epoch = owner.epoch();
    p.order = next_order_++;
    p.scheduler = this;
    p.name = &*names_.insert(std::move(name)).first;
    h.resume();
    finish_step(h);
}

// A finished run is destroyed here, and its fault, if any, reported.
void Scheduler::finish_run(Sequence::Handle h) {
    auto& p = h.promise();
    if (p.fault) {
        const Component* owner = p.owner_handle.alive() ? p.owner : nullptr;
        engine_.report_fault(owner, *p.name, p.fault);
    }
    h.destroy();
}

void Scheduler::resume_due() {
    runs_.take_due(frame_, due_runs_);
    const std::size_t n = due_runs_.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Frames are scattered over the heap: fetch a few ahead of the one resumed.
        if (i + 16 < n) __builtin_prefetch(due_runs_[i + 16].h.address());
        const RunEntry& e = due_runs_[i];
        auto h = e.h;
        if (!run_alive(e)) {
            h.destroy();  // suspended: safe to destroy
            continue;
        }
        h.resume();
        finish_step(h);
    }
    runs_.recycle(due_runs_);
}

void Scheduler::call_later(Component& owner, const OperationInfo& op, double seconds) {
    if (seconds < 0) seconds = 0;
    calls_.push({&owner, owner.handle(), &op, time_ + seconds, due_frame_after(seconds), next_order_++});
}

void Scheduler::deliver_due() {
    calls_.take_due(frame_, due_calls_);
    for (const auto& e : due_calls_) {
        if (!e.owner_handle.alive()) continue;  // lost with its component
        engine_.invoke(*e.owner, *e.op);
    }
    calls_.recycle(due_calls_);
}

double Scheduler::latest_due_time() const {
    double latest = -1;
    runs_.for_each([&](const RunEntry& e) {
        if (e.due_frame != kNever && run_alive(e)) latest = std::max(latest, e.due_time);
    });
    calls_.for_each([&](const CallEntry& e) {
        if (e.due_frame != kNever && e.owner_handle.alive()) latest = std::max(latest, e.due_time);
    });
    return latest;
}

std::size_t Scheduler::entries_of_gone_owners() const {
    std::size_t n = 0;
    runs_.for_each([&](const RunEntry& e) { n += !e.h.promise().owner_handle.alive(); });
    calls_.for_each([&](const CallEntry& e) { n += !e.owner_handle.alive(); });
    return n;
}

void Scheduler::drop_dead() {
    runs_.remove_if([this](const RunEntry& e) {
        if (run_alive(e)) return false;
        auto h = e.h;
        h.destroy();
        return true;
    });
    calls_.remove_if([](const CallEntry& e) { return !e.owner_handle.alive(); });
}

}  // namespace ts
