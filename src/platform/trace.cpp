/*
 * Converts typed effect payloads to values and JSON and back, and hands recorded effects to
 * subscribed sinks. Recording fills a reused slot, stamps it with the current time, frame and
 * sequence number, and calls the sinks before returning. The slot is filled again later, so a sink
 * that keeps an effect must copy it. Sinks may subscribe, unsubscribe or record while being told,
 * because the sink list is replaced rather than edited and nested effects use slots of their own.
 */
#include "platform/trace.h"

#include <algorithm>
#include <initializer_list>
#include <ostream>

namespace ts {

std::ostream& operator<<(std::ostream& out, EffectKind k) { return out << name(k); }

Value color_value(const Color& c) { return ValueList{double{c.r}, double{c.g}, double{c.b}, double{c.a}}; }
Value vec3_value(const Vec3& v) { return ValueList{double{v.x}, double{v.y}, double{v.z}}; }
Value quat_value(const Quat& q) { return ValueList{double{q.x}, double{q.y}, double{q.z}, double{q.w}}; }

namespace payload {

Value to_value(const Color& c) { return color_value(c); }
Value to_value(const Vec3& v) { return vec3_value(v); }
Value to_value(const Quat& q) { return quat_value(q); }

namespace {
// A list of numbers into the float members it has room for.
template <std::size_t N>
void floats_from(const Value& v, float* (&out)[N]) {
    // A list of another length changes nothing, while in one of the right length an element that
    // is not a number leaves just its own member alone: [1, "x", 3] into a Vec3 sets x and z and
    // keeps y.
    if (!v.is_list() || v.as_list().size() != N) return;
    for (std::size_t i = 0; i < N; ++i)
        if (v.as_list()[i].is_number()) *out[i] = static_cast<float>(v.as_list()[i].as_number());
}
}  // namespace

void from_value(const Value& v, Color& c) {
    float* m[] = {&c.r, &c.g, &c.b, &c.a};
    floats_from(v, m);
}
void from_value(const Value& v, Vec3& p) {
    float* m[] = {&p.x, &p.y, &p.z};
    floats_from(v, m);
}
void from_value(const Value& v, Quat& q) {
    float* m[] = {&q.x, &q.y, &q.z, &q.w};
    floats_from(v, m);
}
void from_value(const Value& v, std::vector<std::int64_t>& out) {
    // A value that is not a list keeps the old contents; a list replaces them, less its elements
    // that are not integers, so [1, "x", 3] gives 1 and 3.
    if (!v.is_list()) return;
    out.clear();
    for (const auto& e : v.as_list())
        if (e.is_int()) out.push_back(e.as_int());
}

namespace {
void append_member(std::string& out, const std::string& s) { append_json_string(out, s); }
void append_member(std::string& out, double d) { append_json_number(out, d); }
void append_member(std::string& out, int i) { append_json_number(out, std::int64_t{i}); }
void append_member(std::string& out, std::int64_t i) { append_json_number(out, i); }
void append_member(std::string& out, bool b) { out += b ? "true" : "false"; }
void append_floats(std::string& out, std::initializer_list<float> fs) {
    out += '[';
    bool first = true;
    for (const float f : fs) {
        if (!first) out += ',';
        first = false;
        append_json_number(out, double{f});
    }
    out += ']';
}
void append_member(std::string& out, const Color& c) { append_floats(out, {c.r, c.g, c.b, c.a}); }
void append_member(std::string& out, const Vec3& v) { append_floats(out, {v.x, v.y, v.z}); }
void append_member(std::string& out, const Quat& q) { append_floats(out, {q.x, q.y, q.z, q.w}); }
void append_member(std::string& out, const std::vector<std::int64_t>& l) {
    out += '[';
    for (std::size_t i = 0; i < l.size(); ++i) {
        if (i) out += ',';
        append_json_number(out, l[i]);
    }
    out += ']';
}
// Stays below the other overloads: the call inside finds only those declared before this template,
// since argument-dependent lookup does not search this namespace for standard or built-in types.
template <class T>
void append_member(std::string& out, const std::optional<T>& o) {
    if (o) append_member(out, *o);
    else out += "null";
}
}  // namespace

void append_json(std::string& out, const Payload& p) {
    out += '{';
    bool first = true;
    // An optional without a value is still written, as null, so the keys depend on the payload's
    // type alone.
    for_each_member(p, [&](const char* name, const auto& member) {
        if (!first) out += ',';
        first = false;
        append_json_string(out, name);
        out += ':';
        append_member(out, member);
    });
    out += '}';
}

ValueMap to_map(const Payload& p) {
    ValueMap m;
    for_each_member(p, [&](const char* name, const auto& member) { m.emplace_back(name, to_value(member)); });
    return m;
}

}  // namespace payload

Payload empty_payload(EffectKind kind) {
    switch (kind) {
#define TS_EMPTY_PAYLOAD(k, P) \
    case EffectKind::k: return payload::P{};
        TS_EFFECT_PAYLOADS(TS_EMPTY_PAYLOAD)
#undef TS_EMPTY_PAYLOAD
    }
    // Reached when the kind matches no case above.
    return payload::None{};
}

Payload payload_from_values(EffectKind kind, const ValueMap& values) {
    Payload p = empty_payload(kind);
    std::visit(
        [&](auto& typed) {
            std::apply(
                [&](const auto&... field) {
                    // Scans all the values for each field, so with a repeated key the last usable
                    // value wins, a key without a field is ignored, and a field without a key
                    // keeps its default. A payload without fields never calls this, hence
                    // maybe_unused.
                    [[maybe_unused]] auto take = [&](const auto& f) {
                        for (const auto& [k, v] : values)
                            if (k == f.name) payload::from_value(v, typed.*(f.member));
                    };
                    (take(field), ...);
                },
                std::decay_t<decltype(typed)>::fields());
        },
        p);
    return p;
}

std::optional<Value> Effect::get(std::string_view key) const {
    std::optional<Value> found;
    payload::for_each_member(payload, [&](const char* name, const auto& member) {
        // The walk over the members cannot stop early, so the first match is kept by testing
        // found.
        if (!found && key == name) found = payload::to_value(member);
    });
    return found;
}

std::string Effect::text(std::string_view key) const {
    const std::optional<Value> v = get(key);
    return v && v->is_string() ? v->as_string() : std::string();
}

// Slot i holds kind i with a payload of the matching type, which lets slot() index by kind and
// return without checking either.
Trace::Trace() {
    for (std::size_t i = 0; i < kEffectKindCount; ++i) {
        slots_[i].kind = static_cast<EffectKind>(i);
        slots_[i].payload = empty_payload(slots_[i].kind);
    }
}

int Trace::subscribe(Sink sink) {
    // Changes a copy, so a publish() under way keeps walking its own list; a sink added meanwhile
    // first hears of the next effect published.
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

Effect& Trace::slot(EffectKind kind) {
    // While sinks are being told, the effect they read must stay intact, so each depth has its own
    // slot: an outermost recording uses slots_, one made by a sink sees telling_ at 1 and uses
    // nested_[0]. The pointers keep those effects in place when nested_ grows.
    if (telling_ == 0) return slots_[static_cast<std::size_t>(kind)];
    while (nested_.size() < static_cast<std::size_t>(telling_)) nested_.push_back(std::make_unique<Effect>());
    Effect& e = *nested_[static_cast<std::size_t>(telling_) - 1];
    if (e.kind != kind) {
        e.kind = kind;
        e.payload = empty_payload(kind);
    }
    return e;
}

void Trace::record(EffectKind kind, std::string_view target, const ValueMap& values) {
    Effect& e = slot(kind);
    e.target.assign(target);
    e.payload = payload_from_values(kind, values);
    publish(e);
}

void Trace::publish(Effect& e) {
    e.time = time_;
    e.frame = frame_;
    // Numbered before the sinks run, so effects they record get higher numbers. Sinks later in the
    // list can still hear those first: if the first sink records 8 while being told of 7, the
    // second gets 8, then 7.
    e.sequence = next_++;
    const std::shared_ptr<const Sinks> walked = sinks_;  // keeps every sink called here alive
    ++telling_;
    // Lowers the depth even when a sink throws; otherwise later recordings would go on using
    // nested slots.
    struct Told {
        int& telling;
        ~Told() { --telling; }
    } told{telling_};
    for (const auto& [id, sink] : *walked) {
        // The pointers differ only once the list was replaced during this walk, so the search is
        // normally skipped. It matters for sinks whose captured object is gone after
        // unsubscribing, such as a TraceRecorder's.
        if (sinks_ != walked && std::none_of(sinks_->begin(), sinks_->end(), [id = id](const auto& s) { return s.first == id; }))
            continue;  // unsubscribed by an earlier sink
        sink(e);
    }
}

void EffectCopies::copy(Effect& to, const Effect& from) {
    if (&to == &from) return;
    to.time = from.time;
    to.frame = from.frame;
    to.sequence = from.sequence;
    to.kind = from.kind;
    to.target.assign(from.target);
    // On a change of type the old payload is set aside and a spare of the new type moved in, so
    // that buffers held by its members can be reused.
    if (to.payload.index() != from.payload.index()) {
        std::visit(
            [&](auto& old) {
                using P = std::decay_t<decltype(old)>;
                std::get<Spares<P>>(spares_).push_back(std::move(old));
            },
            to.payload);
        std::visit(
            [&](const auto& next) {
                using P = std::decay_t<decltype(next)>;
                auto& spare = std::get<Spares<P>>(spares_);
                if (spare.empty()) {
                    to.payload.template emplace<P>();
                } else {
                    to.payload.template emplace<P>(std::move(spare.back()));
                    spare.pop_back();
                }
            },
            from.payload);
    }
    std::visit(
        [&](const auto& next) {
            using P = std::decay_t<decltype(next)>;
            // Both payloads hold the same type by now, so get cannot throw, and assigning member
            // by member can reuse the storage already there.
            std::get<P>(to.payload) = next;
        },
        from.payload);
}

TraceRecorder::TraceRecorder(Trace& trace) : trace_(trace) {
    // The sink holds this, so the recorder must stay at its address, and the trace must outlive it
    // for the destructor to unsubscribe.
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
