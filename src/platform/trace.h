#pragma once
// The effect trace: every observable effect, in the order the code made it. Sinks
// (test recorder, timeline printer, page stream) subscribe; the trace keeps nothing.
//
// An effect is recorded into a slot the trace keeps for its kind, whose texts keep their
// room from one effect of that kind to the next, and sinks are told of that slot: once
// warm, recording takes nothing from the heap. A sink that keeps an effect copies it
// (EffectCopies keeps the room of its copies the same way).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/effect_kind.h"
#include "platform/effect_payload.h"
#include "platform/math.h"
#include "platform/value.h"

namespace ts {

struct Effect {
    double time = 0;           // game seconds
    std::int64_t frame = 0;
    std::uint64_t sequence = 0;  // position in the trace, from 1
    EffectKind kind{};
    std::string target;        // object path
    Payload payload;           // the kind's struct: payload_t<kind>

    // For tools and tests: a payload member by its name, as a value, or none.
    std::optional<Value> get(std::string_view key) const;
    // A text member, or "" when absent or not text.
    std::string text(std::string_view key) const;
    // Every member, in order, under its name.
    ValueMap values() const { return payload::to_map(payload); }
};

Value color_value(const Color& c);
Value vec3_value(const Vec3& v);
Value quat_value(const Quat& q);

// The payload of `e`, which is of kind K; the kind's initial payload when `e` holds another.
template <EffectKind K>
const payload_t<K>& read_payload(const Effect& e) {
    if (const auto* p = std::get_if<payload_t<K>>(&e.payload)) return *p;
    static const payload_t<K> none{};
    return none;
}

class Trace {
public:
    using Sink = std::function<void(const Effect&)>;

    Trace();

    // Returns an id for unsubscribe. A sink may subscribe or unsubscribe sinks (itself
    // included) while it is told of an effect: a sink added then sees the next effect,
    // one removed is not told of this one.
    int subscribe(Sink sink);
    void unsubscribe(int id);

    // An effect of kind K on `target`: its payload's members in order (texts as views),
    // or the payload whole, or nothing for the kind's initial payload. Time and frame
    // come from the clock set by the engine.
    template <EffectKind K, class... M>
    void record(std::string_view target, const M&... members) {
        Effect& e = slot(K);
        e.target.assign(target);
        payload::assign_members(std::get<payload_t<K>>(e.payload), members...);
        publish(e);
    }
    // The same for a kind known when running, its members taken from values by name
    // (tools and tests).
    void record(EffectKind kind, std::string_view target, const ValueMap& values = {});

    void set_clock(double time, std::int64_t frame) {
        time_ = time;
        frame_ = frame;
    }
    std::uint64_t count() const { return next_ - 1; }

private:
    Effect& slot(EffectKind kind);
    void publish(Effect& e);

    using Sinks = std::vector<std::pair<int, Sink>>;
    // Replaced, never changed in place: record() walks the list it started with while
    // sinks come and go.
    std::shared_ptr<const Sinks> sinks_ = std::make_shared<const Sinks>();
    int next_id_ = 1;
    std::uint64_t next_ = 1;
    double time_ = 0;
    std::int64_t frame_ = 0;
    std::array<Effect, kEffectKindCount> slots_;
    // An effect recorded while sinks are told of another (a sink that records) gets a
    // slot of its own, so that the one being told stays as it was.
    int telling_ = 0;
    std::vector<std::unique_ptr<Effect>> nested_;
};

// Records an effect of kind K on `trace` (the engine's elements use Engine::record<K>).
template <EffectKind K, class... M>
void record_effect(Trace& trace, std::string_view target, const M&... members) {
    trace.record<K>(target, members...);
}
template <EffectKind K>
void record_effect(Trace& trace, std::string_view target, const payload_t<K>& p) {
    trace.record<K>(target, p);
}

// Copies of effects into slots that are used again: a copy keeps the room of the slot's
// texts, and a payload of another kind is swapped for a spare one of that kind, so that
// once every slot and spare has grown to what the effects need, copying takes nothing
// from the heap. There are at most as many spares of each kind as slots.
class EffectCopies {
public:
    void copy(Effect& to, const Effect& from);

private:
    template <class P>
    using Spares = std::vector<P>;
    payload::Types::each<Spares> spares_;
};

// Keeps every effect it sees; the sink tests assert on.
class TraceRecorder {
public:
    explicit TraceRecorder(Trace& trace);
    ~TraceRecorder();
    TraceRecorder(const TraceRecorder&) = delete;
    TraceRecorder& operator=(const TraceRecorder&) = delete;

    const std::vector<Effect>& effects() const { return effects_; }
    void clear() { effects_.clear(); }
    // Effects of one kind (and target, when given).
    std::vector<Effect> of(EffectKind kind, std::string_view target = {}) const;

private:
    Trace& trace_;
    int id_;
    std::vector<Effect> effects_;
};

}  // namespace ts
