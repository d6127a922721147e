#pragma once
// Each kind of effect's payload as a struct of its own, and an effect's payload as one of
// them (Payload). The engine's elements record one member by member (Engine::record<Kind>),
// the readers (the state fold, the timeline picture, the printers) read the struct back
// (read_payload<Kind>, for_each_member); the names the trace gives the members, which the
// timeline, the page stream and test expectations show, are written once, beside them.
//
// Printers walk a payload's members in their order here, so each shows what the struct
// holds without knowing it. Values (Effect::values, payload_from_values) are for tools
// and tests: a member that a map lacks, or that has another type, reads as its initial value.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "platform/effect_kind.h"
#include "platform/math.h"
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

// Payloads compare member by member: the timeline's rows count repeats by it.
#define TS_PAYLOAD_EQUALITY(S) friend bool operator==(const S&, const S&) = default;

struct None {
    static constexpr auto fields() { return std::tuple<>(); }
    TS_PAYLOAD_EQUALITY(None)
};
struct Anim {
    std::string state;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(Anim, state)); }
    TS_PAYLOAD_EQUALITY(Anim)
};
struct Sound {  // sound.play, sound.stop, sound.clip: the clip the source holds
    std::string clip;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(Sound, clip)); }
    TS_PAYLOAD_EQUALITY(Sound)
};
struct SoundVolume {
    std::string clip;
    double volume = 1;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(SoundVolume, clip), TS_PAYLOAD_FIELD(SoundVolume, volume)); }
    TS_PAYLOAD_EQUALITY(SoundVolume)
};
struct SoundPitch {
    std::string clip;
    double pitch = 1;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(SoundPitch, clip), TS_PAYLOAD_FIELD(SoundPitch, pitch)); }
    TS_PAYLOAD_EQUALITY(SoundPitch)
};
struct SoundBlend {
    std::string clip;
    double blend = 0;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(SoundBlend, clip), TS_PAYLOAD_FIELD(SoundBlend, blend)); }
    TS_PAYLOAD_EQUALITY(SoundBlend)
};
struct Sprite {
    std::optional<std::string> sprite;  // none: no sprite
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(Sprite, sprite)); }
    TS_PAYLOAD_EQUALITY(Sprite)
};
struct Tint {
    std::optional<Color> color;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(Tint, color)); }
    TS_PAYLOAD_EQUALITY(Tint)
};
struct ButtonEnabled {
    bool enabled = true;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(ButtonEnabled, enabled)); }
    TS_PAYLOAD_EQUALITY(ButtonEnabled)
};
struct ButtonInteractable {
    bool interactable = true;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(ButtonInteractable, interactable)); }
    TS_PAYLOAD_EQUALITY(ButtonInteractable)
};
struct ImageCatches {
    bool catches = true;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(ImageCatches, catches)); }
    TS_PAYLOAD_EQUALITY(ImageCatches)
};
struct Text {
    std::string text;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(Text, text)); }
    TS_PAYLOAD_EQUALITY(Text)
};
struct Slider {
    double value = 0;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(Slider, value)); }
    TS_PAYLOAD_EQUALITY(Slider)
};
struct ParticleLifetime {
    double lifetime = 5;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(ParticleLifetime, lifetime)); }
    TS_PAYLOAD_EQUALITY(ParticleLifetime)
};
struct ParticleSpeed {
    double speed = 1;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(ParticleSpeed, speed)); }
    TS_PAYLOAD_EQUALITY(ParticleSpeed)
};
struct Bloom {
    bool enabled = false;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(Bloom, enabled)); }
    TS_PAYLOAD_EQUALITY(Bloom)
};
struct Lightning {
    std::optional<Color> main, glow;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(Lightning, main), TS_PAYLOAD_FIELD(Lightning, glow)); }
    TS_PAYLOAD_EQUALITY(Lightning)
};
struct Sort {
    std::optional<std::int64_t> order;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(Sort, order)); }
    TS_PAYLOAD_EQUALITY(Sort)
};
struct Scale {
    std::optional<Vec3> scale;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(Scale, scale)); }
    TS_PAYLOAD_EQUALITY(Scale)
};
struct Transform {
    Vec3 position;
    Quat rotation;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(Transform, position), TS_PAYLOAD_FIELD(Transform, rotation)); }
    TS_PAYLOAD_EQUALITY(Transform)
};
struct Log {
    std::string level, message;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(Log, level), TS_PAYLOAD_FIELD(Log, message)); }
    TS_PAYLOAD_EQUALITY(Log)
};
struct SceneLoad {
    std::string scene;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(SceneLoad, scene)); }
    TS_PAYLOAD_EQUALITY(SceneLoad)
};
struct FrameRate {
    int fps = -1;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(FrameRate, fps)); }
    TS_PAYLOAD_EQUALITY(FrameRate)
};
struct SettingsSet {
    std::string key, value;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(SettingsSet, key), TS_PAYLOAD_FIELD(SettingsSet, value)); }
    TS_PAYLOAD_EQUALITY(SettingsSet)
};
struct AdSelfCheck {
    std::string result;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(AdSelfCheck, result)); }
    TS_PAYLOAD_EQUALITY(AdSelfCheck)
};
struct AdInit {
    std::vector<std::int64_t> formats;  // the formats' numbers
    std::optional<std::string> user;
    bool key_given = false;
    static constexpr auto fields() {
        return std::tuple(TS_PAYLOAD_FIELD(AdInit, formats), TS_PAYLOAD_FIELD(AdInit, user), TS_PAYLOAD_FIELD(AdInit, key_given));
    }
    TS_PAYLOAD_EQUALITY(AdInit)
};
struct AdError {
    std::string error;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(AdError, error)); }
    TS_PAYLOAD_EQUALITY(AdError)
};
struct AdUnit {
    std::string unit;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(AdUnit, unit)); }
    TS_PAYLOAD_EQUALITY(AdUnit)
};
struct AdUnitError {
    std::string unit, error;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(AdUnitError, unit), TS_PAYLOAD_FIELD(AdUnitError, error)); }
    TS_PAYLOAD_EQUALITY(AdUnitError)
};
struct AdShow {
    std::string unit, placement;
    static constexpr auto fields() { return std::tuple(TS_PAYLOAD_FIELD(AdShow, unit), TS_PAYLOAD_FIELD(AdShow, placement)); }
    TS_PAYLOAD_EQUALITY(AdShow)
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

// Each payload struct but None once: with None first, the alternatives of Payload.
#define TS_PAYLOAD_TYPES(X)                                                                                                       \
    X(Anim) X(Sound) X(SoundVolume) X(SoundPitch) X(SoundBlend) X(Sprite) X(Tint) X(ButtonEnabled) X(ButtonInteractable) \
    X(ImageCatches) X(Text) X(Slider) X(ParticleLifetime) X(ParticleSpeed) X(Bloom) X(Lightning) X(Sort) X(Scale) X(Transform)   \
    X(Log) X(SceneLoad) X(FrameRate) X(SettingsSet) X(AdSelfCheck) X(AdInit) X(AdError) X(AdUnit) X(AdUnitError) X(AdShow)

#define TS_PAYLOAD_ALTERNATIVE(P) , P
template <class... Ts>
struct Alternatives {
    using variant = std::variant<Ts...>;
    template <template <class> class W>
    using each = std::tuple<W<Ts>...>;
};
using Types = Alternatives<None TS_PAYLOAD_TYPES(TS_PAYLOAD_ALTERNATIVE)>;
#undef TS_PAYLOAD_ALTERNATIVE

}  // namespace payload

// An effect's payload: its kind's struct.
using Payload = typename payload::Types::variant;

template <EffectKind K>
using payload_t = typename payload::Of<K>::type;

namespace payload {

// The members of `p` in order, as (name, member).
template <class P, class F>
void for_each_member(const P& p, F&& f) {
    std::apply([&](const auto&... field) { (f(field.name, p.*(field.member)), ...); }, P::fields());
}
template <class F>
void for_each_member(const Payload& p, F&& f) {
    std::visit([&](const auto& typed) { for_each_member(typed, f); }, p);
}

// Members from what a recording element has: texts from views, optional texts from an
// optional view, anything else as it is. Assigned in place, so that a member keeps its
// room from one effect to the next.
inline void assign(std::string& to, std::string_view from) { to.assign(from); }
inline void assign(std::optional<std::string>& to, std::optional<std::string_view> from) {
    if (!from) to.reset();
    else if (to) to->assign(*from);
    else to.emplace(*from);
}
template <class T, class U>
void assign(T& to, const U& from) {
    to = from;
}
// `p` gets `members`, in the order of its fields: all of them, or `p` whole.
template <class P, class... M>
void assign_members(P& p, const M&... members) {
    if constexpr (sizeof...(M) == 1 && (std::is_same_v<P, M> && ...)) {
        p = (members, ...);
    } else if constexpr (sizeof...(M) == 0) {
        p = P{};
    } else {
        static_assert(sizeof...(M) == std::tuple_size_v<decltype(P::fields())>, "a payload is recorded with every member, in order");
        std::apply([&](const auto&... field) { (assign(p.*(field.member), members), ...); }, P::fields());
    }
}

// Members to and from values.
inline Value to_value(const std::string& s) { return s; }
inline Value to_value(double d) { return d; }
inline Value to_value(int i) { return i; }
inline Value to_value(std::int64_t i) { return i; }
inline Value to_value(bool b) { return b; }
Value to_value(const Color& c);
Value to_value(const Vec3& v);
Value to_value(const Quat& q);
inline Value to_value(const std::vector<std::int64_t>& l) { return ValueList(l.begin(), l.end()); }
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
void from_value(const Value& v, Color& c);
void from_value(const Value& v, Vec3& p);
void from_value(const Value& v, Quat& q);
void from_value(const Value& v, std::vector<std::int64_t>& out);
template <class T>
void from_value(const Value& v, std::optional<T>& out) {
    if (v.is_null()) return out.reset();
    T t{};
    from_value(v, t);
    out = std::move(t);
}

// The members as values, under their names.
ValueMap to_map(const Payload& p);
// The members as one JSON object, as the values of to_map() write it, at the end of `out`.
void append_json(std::string& out, const Payload& p);

}  // namespace payload

// A kind's payload made from values by member name: for tools and tests that write
// effects by hand.
Payload payload_from_values(EffectKind kind, const ValueMap& values);
// The payload a kind is recorded with, each member at its initial value.
Payload empty_payload(EffectKind kind);

}  // namespace ts
