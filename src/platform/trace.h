#pragma once
// The effect trace: every observable effect, in the order the code made it. Sinks
// (test recorder, timeline printer, page stream) subscribe; the trace keeps nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/effect_kind.h"
#include "platform/math.h"
#include "platform/value.h"

namespace ts {

struct Effect {
    double time = 0;           // game seconds
    std::int64_t frame = 0;
    std::uint64_t sequence = 0;  // position in the trace, from 1
    EffectKind kind{};
    std::string target;        // object path
    ValueMap payload;          // "state", "clip", "color", ...

    const Value* get(std::string_view key) const;
    // Payload text member, or "" when absent or not text.
    std::string text(std::string_view key) const;
};

Value color_value(const Color& c);
Value vec3_value(const Vec3& v);
Value quat_value(const Quat& q);

class Trace {
public:
    using Sink = std::function<void(const Effect&)>;

    // Returns an id for unsubscribe. A sink may subscribe or unsubscribe sinks (itself
    // included) while it is told of an effect: a sink added then sees the next effect,
    // one removed is not told of this one.
    int subscribe(Sink sink);
    void unsubscribe(int id);

    // Time and frame come from the clock set by the engine.
    void record(EffectKind kind, std::string target, ValueMap payload = {});
    void set_clock(double time, std::int64_t frame) {
        time_ = time;
        frame_ = frame;
    }
    std::uint64_t count() const { return next_ - 1; }

private:
    using Sinks = std::vector<std::pair<int, Sink>>;
    // Replaced, never changed in place: record() walks the list it started with while
    // sinks come and go.
    std::shared_ptr<const Sinks> sinks_ = std::make_shared<const Sinks>();
    int next_id_ = 1;
    std::uint64_t next_ = 1;
    double time_ = 0;
    std::int64_t frame_ = 0;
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
