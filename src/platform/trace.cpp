/*
 * Numbers effects, stamps them with the clock last set and hands them synchronously to the sinks
 * in subscription order. Subscribing and unsubscribing swap in a new sink list, so a walk in
 * progress keeps its own. A recorder is one such sink, storing copies until cleared.
 */
#include "platform/trace.h"

#include <algorithm>
#include <ostream>

namespace ts {

std::ostream& operator<<(std::ostream& out, EffectKind k) { return out << name(k); }

const Value* Effect::get(std::string_view key) const {
    for (const auto& [k, v] : payload)
        if (k == key) return &v;
    return nullptr;
}

std::string Effect::text(std::string_view key) const {
    const Value* v = get(key);
    return v && v->is_string() ? v->as_string() : std::string();
}

Value color_value(const Color& c) { return ValueList{double{c.r}, double{c.g}, double{c.b}, double{c.a}}; }
Value vec3_value(const Vec3& v) { return ValueList{double{v.x}, double{v.y}, double{v.z}}; }
Value quat_value(const Quat& q) { return ValueList{double{q.x}, double{q.y}, double{q.z}, double{q.w}}; }

int Trace::subscribe(Sink sink) {
    auto next = std::make_shared<Sinks>(*sinks_);
    next->emplace_back(next_id_, std::move(sink));
    sinks_ = std::move(next);
    return next_id_++;
}

void Trace::unsubscribe(int id) {
    auto next = std::make_shared<Sinks>(*sinks_);
    std::erase_if(*next, [id](const auto& s) { return s.first == id; });
    sinks_ = std::move(next);
}

void Trace::record(EffectKind kind, std::string target, ValueMap payload) {
    // The number is taken before any sink runs: an effect recorded from inside a sink gets a
    // higher one, yet reaches the remaining sinks first.
    Effect e{time_, frame_, next_++, kind, std::move(target), std::move(payload)};
    const std::shared_ptr<const Sinks> walked = sinks_;  // keeps every sink called here alive
    for (const auto& [id, sink] : *walked) {
        // The old list stays allocated, so equal pointers prove that nothing changed and the
        // search by id is skipped.
        if (sinks_ != walked && std::none_of(sinks_->begin(), sinks_->end(), [id = id](const auto& s) { return s.first == id; }))
            continue;  // unsubscribed by an earlier sink
        sink(e);
    }
}

TraceRecorder::TraceRecorder(Trace& trace) : trace_(trace) {
    // The sink captures this, so the trace must outlive the recorder, whose destructor
    // unsubscribes it.
    id_ = trace_.subscribe([this](const Effect& e) { effects_.push_back(e); });
}

TraceRecorder::~TraceRecorder() { trace_.unsubscribe(id_); }

std::vector<Effect> TraceRecorder::of(EffectKind kind, std::string_view target) const {
    std::vector<Effect> out;
    for (const auto& e : effects_)
        if (e.kind == kind && (target.empty() || e.target == target)) out.push_back(e);
    return out;
}

}  // namespace ts
