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

FramePool* frame_pool_of(const Component& owner) { return owner.engine_ ? &owner.engine_->scheduler().frame_pool() : nullptr; }

Scheduler::Scheduler(Engine& engine) : pool_(this), engine_(engine) {}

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
    cached_seconds_ = std::numeric_limits<double>::quiet_NaN();
    runs_.rekey([this](const RunEntry& e) { return due_frame_at(e.due_time); });
    calls_.rekey([this](const CallEntry& e) { return due_frame_at(e.due_time); });
}

void Scheduler::advance() {
    ++frame_;
    time_ = time_of(frame_);
    cached_seconds_ = std::numeric_limits<double>::quiet_NaN();
}

inline bool Scheduler::run_alive(std::uint64_t order, std::uint32_t row) const {
    const OwnerRow& r = owners_[row];  // every row in use names a tracked component
    return r.handle.table->holds(r.handle.slot, r.handle.generation) && r.owner->epoch() == r.epoch && order >= r.min_order;
}

inline bool Scheduler::owner_gone(std::uint64_t order, std::uint32_t row) const {
    const OwnerRow& r = owners_[row];
    return !r.handle.alive() || order < owner_since_[row];
}

std::uint32_t Scheduler::own(Component& owner, std::uint64_t order) {
    const WeakHandle h = owner.handle();
    if (!h.table) {
        // Never tracked, so never alive: its runs go to row 0 (slot 0 is never handed
        // out), whose handle never matches.
        if (owners_.empty()) {
            owners_.resize(1);
            owner_since_.resize(1);
        }
        owners_[0] = {&owner, WeakHandle{&engine_.handles(), 0, 1}, owner.epoch(), order};
        return 0;
    }
    if (h.slot >= owners_.size()) {
        owners_.resize(h.slot + 1);
        owner_since_.resize(h.slot + 1);
    }
    OwnerRow& r = owners_[h.slot];
    if (r.handle != h) {
        r = {&owner, h, owner.epoch(), order};  // the slot's component changed
        owner_since_[h.slot] = order;
    } else if (r.epoch != owner.epoch()) {
        r.epoch = owner.epoch();  // runs of earlier epochs are over
        r.min_order = order;
    }
    return h.slot;
}

std::uint32_t Scheduler::intern(std::string_view name) {
    if (!names_.empty() && names_[last_name_] == name) return last_name_;
    auto it = name_rows_.find(name);
    if (it == name_rows_.end()) {
        names_.emplace_back(name);
        it = name_rows_.emplace(names_.back(), static_cast<std::uint32_t>(names_.size() - 1)).first;
    }
    return last_name_ = it->second;
}

void Scheduler::start(Component& owner, std::string_view name, Sequence::Handle h) {
    auto& p = h.promise();
    const std::uint64_t order = next_order_++;
    p.order = order;
    p.owner = own(owner, order);
    p.name = intern(name);
    h.resume();
    step_returned(h, order);
}

void Scheduler::finish_run(Sequence::Handle h, std::uint64_t order) {
    if (fault_) {
        const std::exception_ptr f = std::exchange(fault_, nullptr);
        const auto& p = h.promise();
        const Component* owner = owner_gone(order, p.owner) ? nullptr : owners_[p.owner].owner;
        engine_.report_fault(owner, names_[p.name], f);
    }
    h.destroy();
}

void Scheduler::resume_due() {
    auto due = runs_.take_due(frame_);
    const RunEntry* e = due.data;
    const std::size_t n = due.size;
    auto step = [this](Sequence::Handle h) {
        const std::uint64_t order = h.promise().order;
        if (!run_alive(order, h.promise().owner)) {
            h.destroy();  // suspended: safe to destroy
            return;
        }
        h.resume();
        step_returned(h, order);
    };
    // Frames are scattered over the heap: fetch them well ahead of the one resumed.
    constexpr std::size_t kAhead = 64;
    std::size_t i = 0;
    for (; i + kAhead < n; ++i) {
        __builtin_prefetch(e[i + kAhead].h.address(), 1);
        step(e[i].h);
    }
    for (; i < n; ++i) step(e[i].h);
    runs_.recycle(due);
}

void Scheduler::call_later(Component& owner, const OperationInfo& op, double seconds) {
    if (seconds < 0) seconds = 0;
    calls_.push({&owner, owner.handle(), &op, time_ + seconds, next_order_++}, due_frame_after(seconds));
}

void Scheduler::deliver_due() {
    auto due = calls_.take_due(frame_);
    for (std::uint32_t i = 0; i < due.size; ++i) {
        const CallEntry& e = due.data[i];
        if (!e.owner_handle.alive()) continue;  // lost with its component
        engine_.invoke(*e.owner, *e.op);
    }
    calls_.recycle(due);
}

double Scheduler::latest_due_time() const {
    // Buckets are looked at from the latest back, until one that can hold nothing later
    // than what was found. A wait's due time lies at most its slack past its frame's time
    // (frames_ahead): the bound below covers that slack with room to spare.
    double latest = -1;
    auto more = [&](std::int64_t frame) {
        if (latest < 0) return true;
        const double t = time_of(frame);
        return t + step_ + t * 0x1p-20 >= latest;
    };
    runs_.for_each_latest_first(
        [&](const RunEntry& e) {
            if (run_alive(e.order(), e.h.promise().owner)) latest = std::max(latest, e.due_time);
        },
        more);
    calls_.for_each_latest_first(
        [&](const CallEntry& e) {
            if (e.owner_handle.alive()) latest = std::max(latest, e.due_time);
        },
        more);
    return latest;
}

std::size_t Scheduler::entries_of_gone_owners() const {
    std::size_t n = 0;
    runs_.for_each([&](const RunEntry& e) { n += owner_gone(e.order(), e.h.promise().owner); });
    calls_.for_each([&](const CallEntry& e) { n += !e.owner_handle.alive(); });
    return n;
}

void Scheduler::drop_dead() {
    runs_.remove_if([this](const RunEntry& e) {
        if (run_alive(e.order(), e.h.promise().owner)) return false;
        auto h = e.h;
        h.destroy();
        return true;
    });
    calls_.remove_if([](const CallEntry& e) { return !e.owner_handle.alive(); });
}

}  // namespace ts
