#pragma once
// Every kind of effect the engine records, and the name that the timeline, the page
// stream and test expectations give it. The list below is the one place either is
// written; readers switch on the enum, and text becomes a kind only through
// find_effect_kind, where text comes in.
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <iterator>
#include <optional>
#include <string_view>

namespace ts {

// X(enumerator, name). Kinds of one family ("sound.", "log.", ...) stay together: the
// family tests below are ranges of the list.
#define TS_EFFECT_KINDS(X)                          \
    X(Show, "show")                                 \
    X(Hide, "hide")                                 \
    X(Create, "create")                             \
    X(Destroy, "destroy")                           \
    X(Anim, "anim")                                 \
    X(SoundPlay, "sound.play")                      \
    X(SoundStop, "sound.stop")                      \
    X(SoundClip, "sound.clip")                      \
    X(SoundVolume, "sound.volume")                  \
    X(SoundPitch, "sound.pitch")                    \
    X(SoundBlend, "sound.blend")                    \
    X(Sprite, "sprite")                             \
    X(Tint, "tint")                                 \
    X(ButtonEnabled, "button.enabled")              \
    X(ButtonInteractable, "button.interactable")    \
    X(ImageCatches, "image.catches")                \
    X(Text, "text")                                 \
    X(Slider, "slider")                             \
    X(ParticlePlay, "particle.play")                \
    X(ParticleStop, "particle.stop")                \
    X(ParticleLifetime, "particle.lifetime")        \
    X(ParticleSpeed, "particle.speed")              \
    X(Bloom, "bloom")                               \
    X(Lightning, "lightning")                       \
    X(Sort, "sort")                                 \
    X(Scale, "scale")                               \
    X(Transform, "transform")                       \
    X(LogInfo, "log.info")                          \
    X(LogWarn, "log.warn")                          \
    X(LogError, "log.error")                        \
    X(SceneLoad, "scene.load")                      \
    X(AppFrameRate, "app.framerate")                \
    X(AppQuit, "app.quit")                          \
    X(SettingsSet, "settings.set")                  \
    X(AdSelfCheck, "ad.selfcheck")                  \
    X(AdInit, "ad.init")                            \
    X(AdInitialized, "ad.initialized")              \
    X(AdInitFailed, "ad.init_failed")               \
    X(AdCreate, "ad.create")                        \
    X(AdLoad, "ad.load")                            \
    X(AdLoaded, "ad.loaded")                        \
    X(AdLoadFailed, "ad.load_failed")               \
    X(AdShow, "ad.show")                            \
    X(AdDisplayed, "ad.displayed")                  \
    X(AdDisplayFailed, "ad.display_failed")         \
    X(AdClosed, "ad.closed")                        \
    X(AdClicked, "ad.clicked")                      \
    X(AdDestroy, "ad.destroy")

enum class EffectKind : std::uint8_t {
#define TS_EFFECT_KIND_ENUMERATOR(id, text) id,
    TS_EFFECT_KINDS(TS_EFFECT_KIND_ENUMERATOR)
#undef TS_EFFECT_KIND_ENUMERATOR
};

inline constexpr std::string_view kEffectKindNames[] = {
#define TS_EFFECT_KIND_NAME(id, text) text,
    TS_EFFECT_KINDS(TS_EFFECT_KIND_NAME)
#undef TS_EFFECT_KIND_NAME
};
inline constexpr std::size_t kEffectKindCount = std::size(kEffectKindNames);

constexpr std::string_view name(EffectKind k) { return kEffectKindNames[static_cast<std::size_t>(k)]; }

// The kind with this name, or none: for text that names a kind (expectations, scripts).
constexpr std::optional<EffectKind> find_effect_kind(std::string_view name) {
    for (std::size_t i = 0; i < kEffectKindCount; ++i)
        if (kEffectKindNames[i] == name) return static_cast<EffectKind>(i);
    return std::nullopt;
}

constexpr bool is_sound(EffectKind k) { return k >= EffectKind::SoundPlay && k <= EffectKind::SoundBlend; }
constexpr bool is_button(EffectKind k) { return k == EffectKind::ButtonEnabled || k == EffectKind::ButtonInteractable; }
constexpr bool is_particle(EffectKind k) { return k >= EffectKind::ParticlePlay && k <= EffectKind::ParticleSpeed; }
constexpr bool is_log(EffectKind k) { return k >= EffectKind::LogInfo && k <= EffectKind::LogError; }
constexpr bool is_ad(EffectKind k) { return k >= EffectKind::AdSelfCheck && k <= EffectKind::AdDestroy; }

namespace effect_kind_detail {
// The families agree with the names, and every name is one kind's.
constexpr bool consistent() {
    for (std::size_t i = 0; i < kEffectKindCount; ++i) {
        const auto k = static_cast<EffectKind>(i);
        const std::string_view n = name(k);
        if (is_sound(k) != n.starts_with("sound.") || is_button(k) != n.starts_with("button.") ||
            is_particle(k) != n.starts_with("particle.") || is_log(k) != n.starts_with("log.") || is_ad(k) != n.starts_with("ad."))
            return false;
        if (find_effect_kind(n) != k) return false;
    }
    return true;
}
static_assert(consistent());
}  // namespace effect_kind_detail

std::ostream& operator<<(std::ostream& out, EffectKind k);  // its name

}  // namespace ts
