#pragma once
// Each kind of effect's payload as a struct of its own. The engine's elements record one
// (Engine::record<Kind>), and the readers (the state fold, the timeline picture) read one
// back (read_payload<Kind>); the names the trace gives the members, which the timeline,
// the page stream and test expectations show, are written once, beside the members.
//
// The trace keeps a payload as its members in this order, so every printer shows what
// the struct holds without knowing it. A member that an effect lacks, or that has
// another type, reads as the member's initial value.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "platform/effect_kind.h"
#include "platform/math.h"
#include "platform/trace.h"
#include "platform/value.h"

namespace ts {

namespace payload {

// A member and the name the trace gives it: the member's own.
template <class S, class T>
struct Field {
    const char* name;
    T S::*member;
};
#define TS_PAYLOAD_FIELD(S, m) ::ts::payload::Field<S, decltype(S::m)>{#m, &S::m}

struct None {
    static constexpr auto fields() { return std::tuple<>(); }
};
struct Anim {
    std::string state;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(Anim, state)); }
};
struct Sound {  // sound.play, sound.stop, sound.clip: the clip the source holds
    std::string clip;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(Sound, clip)); }
};
struct SoundVolume {
    std::string clip;
    double volume = 1;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(SoundVolume, clip), TS_PAYLOAD_FIELD(SoundVolume, volume)); }
};
struct SoundPitch {
    std::string clip;
    double pitch = 1;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(SoundPitch, clip), TS_PAYLOAD_FIELD(SoundPitch, pitch)); }
};
struct SoundBlend {
    std::string clip;
    double blend = 0;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(SoundBlend, clip), TS_PAYLOAD_FIELD(SoundBlend, blend)); }
};
struct Sprite {
    std::optional<std::string> sprite;  // none: no sprite
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(Sprite, sprite)); }
};
struct Tint {
    std::optional<Color> color;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(Tint, color)); }
};
struct ButtonEnabled {
    bool enabled = true;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(ButtonEnabled, enabled)); }
};
struct ButtonInteractable {
    bool interactable = true;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(ButtonInteractable, interactable)); }
};
struct ImageCatches {
    bool catches = true;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(ImageCatches, catches)); }
};
struct Text {
    std::string text;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(Text, text)); }
};
struct Slider {
    double value = 0;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(Slider, value)); }
};
struct ParticleLifetime {
    double lifetime = 5;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(ParticleLifetime, lifetime)); }
};
struct ParticleSpeed {
    double speed = 1;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(ParticleSpeed, speed)); }
};
struct Bloom {
    bool enabled = false;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(Bloom, enabled)); }
};
struct Lightning {
    std::optional<Color> main, glow;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(Lightning, main), TS_PAYLOAD_FIELD(Lightning, glow)); }
};
struct Sort {
    std::optional<std::int64_t> order;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(Sort, order)); }
};
struct Scale {
    std::optional<Vec3> scale;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(Scale, scale)); }
};
struct Transform {
    Vec3 position;
    Quat rotation;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(Transform, position), TS_PAYLOAD_FIELD(Transform, rotation)); }
};
struct Log {
    std::string level, message;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(Log, level), TS_PAYLOAD_FIELD(Log, message)); }
};
struct SceneLoad {
    std::string scene;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(SceneLoad, scene)); }
};
struct FrameRate {
    int fps = -1;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(FrameRate, fps)); }
};
struct SettingsSet {
    std::string key, value;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(SettingsSet, key), TS_PAYLOAD_FIELD(SettingsSet, value)); }
};
struct AdSelfCheck {
    std::string result;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(AdSelfCheck, result)); }
};
struct AdInit {
    Value formats;  // the formats' numbers
    std::optional<std::string> user;
    bool key_given = false;
    static constexpr auto fields() {
        return std::tuple(TS_PAYLOAD_FIELD(AdInit, formats), TS_PAYLOAD_FIELD(AdInit, user), TS_PAYLOAD_FIELD(AdInit, key_given));
    }
};
struct AdError {
    std::string error;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(AdError, error)); }
};
struct AdUnit {
    std::string unit;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(AdUnit, unit)); }
};
struct AdUnitError {
    std::string unit, error;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(AdUnitError, unit), TS_PAYLOAD_FIELD(AdUnitError, error)); }
};
struct AdShow {
    std::string unit, placement;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(AdShow, unit), TS_PAYLOAD_FIELD(AdShow, placement)); }
};

// X(kind, payload): every kind's payload. A kind missing here has no payload type, so
// nothing can record it.
#define TS_EFFECT_PAYLOADS(X)                                                                                                \
    X(Show, None) X(Hide, None) X(Create, None) X(Destroy, None) X(Anim, Anim) X(SoundPlay, Sound) X(SoundStop, Sound)       \
    X(SoundClip, Sound) X(SoundVolume, SoundVolume) X(SoundPitch, SoundPitch) X(SoundBlend, SoundBlend) X(Sprite, Sprite)    \
    X(Tint, Tint) X(ButtonEnabled, ButtonEnabled) X(ButtonInteractable, ButtonInteractable) X(ImageCatches, ImageCatches)    \
    X(Text, Text) X(Slider, Slider) X(ParticlePlay, None) X(ParticleStop, None) X(ParticleLifetime, ParticleLifetime)       \
    X(ParticleSpeed, ParticleSpeed) X(Bloom, Bloom) X(Lightning, Lightning) X(Sort, Sort) X(Scale, Scale)                   \
    X(Transform, Transform) X(LogInfo, Log) X(LogWarn, Log) X(LogError, Log) X(SceneLoad, SceneLoad)                        \
    X(AppFrameRate, FrameRate) X(AppQuit, None) X(SettingsSet, SettingsSet) X(AdSelfCheck, AdSelfCheck) X(AdInit, AdInit)   \
    X(AdInitialized, None) X(AdInitFailed, AdError) X(AdCreate, AdUnit) X(AdLoad, AdUnit) X(AdLoaded, AdUnit)               \
    X(AdLoadFailed, AdUnitError) X(AdShow, AdShow) X(AdDisplayed, AdUnit) X(AdDisplayFailed, AdUnitError) X(AdClosed, AdUnit) \
    X(AdClicked, AdUnit) X(AdDestroy, AdUnit)

template <EffectKind K>
struct Of;
#define TS_EFFECT_PAYLOAD_OF(kind, P) \
    template <>                       \
    struct Of<EffectKind::kind> {     \
        using type = P;               \
    };
TS_EFFECT_PAYLOADS(TS_EFFECT_PAYLOAD_OF)
#undef TS_EFFECT_PAYLOAD_OF

namespace detail {
// Every kind has its payload.
constexpr std::size_t declared() {
    std::size_t n = 0;
#define TS_EFFECT_PAYLOAD_COUNT(kind, P) ++n;
    TS_EFFECT_PAYLOADS(TS_EFFECT_PAYLOAD_COUNT)
#undef TS_EFFECT_PAYLOAD_COUNT
    return n;
}
static_assert(declared() == kEffectKindCount, "every effect kind declares its payload in TS_EFFECT_PAYLOADS");
}  // namespace detail

// Members to and from the trace's values.
inline Value to_value(const std::string& s) { return s; }
inline Value to_value(double d) { return d; }
inline Value to_value(int i) { return i; }
inline Value to_value(std::int64_t i) { return i; }
inline Value to_value(bool b) { return b; }
inline Value to_value(const Color& c) { return color_value(c); }
inline Value to_value(const Vec3& v) { return vec3_value(v); }
inline Value to_value(const Quat& q) { return quat_value(q); }
inline Value to_value(const Value& v) { return v; }
template <class T>
Value to_value(const std::optional<T>& o) {
    return o ? to_value(*o) : Value();
}

inline void from_value(const Value& v, std::string& out) {
    if (v.is_string()) out = v.as_string();
}
inline void from_value(const Value& v, double& out) {
    if (v.is_number()) out = v.as_number();
}
inline void from_value(const Value& v, int& out) {
    if (v.is_number()) out = static_cast<int>(v.as_number());
}
inline void from_value(const Value& v, std::int64_t& out) {
    if (v.is_int()) out = v.as_int();
}
inline void from_value(const Value& v, bool& out) {
    if (v.is_bool()) out = v.as_bool();
}
// A list of numbers into the float members it has room for.
template <std::size_t N>
void floats_from(const Value& v, float* (&out)[N]) {
    if (!v.is_list() || v.as_list().size() != N) return;
    for (std::size_t i = 0; i < N; ++i)
        if (v.as_list()[i].is_number()) *out[i] = static_cast<float>(v.as_list()[i].as_number());
}
inline void from_value(const Value& v, Color& c) {
    float* m[] = {&c.r, &c.g, &c.b, &c.a};
    floats_from(v, m);
}
inline void from_value(const Value& v, Vec3& p) {
    float* m[] = {&p.x, &p.y, &p.z};
    floats_from(v, m);
}
inline void from_value(const Value& v, Quat& q) {
    float* m[] = {&q.x, &q.y, &q.z, &q.w};
    floats_from(v, m);
}
inline void from_value(const Value& v, Value& out) { out = v; }
template <class T>
void from_value(const Value& v, std::optional<T>& out) {
    if (v.is_null()) return out.reset();
    T t{};
    from_value(v, t);
    out = std::move(t);
}

template <class P>
ValueMap to_map(const P& p) {
    ValueMap m;
    std::apply([&](const auto&... f) { (m.emplace_back(f.name, to_value(p.*(f.member))), ...); }, P::fields());
    return m;
}

}  // namespace payload

template <EffectKind K>
using payload_t = typename payload::Of<K>::type;

// Records an effect of kind K on `trace` (the engine's elements use Engine::record<K>).
template <EffectKind K>
void record_effect(Trace& trace, std::string target, const payload_t<K>& p = {}) {
    trace.record(K, std::move(target), payload::to_map(p));
}

// The payload of `e`, which is of kind K.
template <EffectKind K>
payload_t<K> read_payload(const Effect& e) {
    payload_t<K> p{};
    std::apply(
        [&](const auto&... f) {
            auto take = [&](const auto& field) {
                if (const Value* v = e.get(field.name)) payload::from_value(*v, p.*(field.member));
            };
            (take(f), ...);
        },
        payload_t<K>::fields());
    return p;
}

}  // namespace ts
