/*
 * Keeps the playing state of a clip as a flag and a start time, and records each play, stop and
 * setting change as an effect. The flag stays set when the clip runs out, so is_playing() works
 * out the end from the engine's time on each call.
 */
#include "platform/sound_source.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"

namespace ts {

void SoundSource::bind(Binder<SoundSource>& b) {
    TS_FIELD(b, clip);
    TS_FIELD(b, volume);
    TS_FIELD(b, pitch);
    TS_FIELD(b, spatialBlend);
    TS_FIELD(b, loop);
    TS_OPERATION(b, Play);
    TS_OPERATION(b, Stop);
}
TS_REGISTER_COMPONENT(SoundSource)

std::string_view SoundSource::clip_name() const {
    Clip* c = clip.find();
    return c ? std::string_view(c->name()) : std::string_view();
}

void SoundSource::play() {
    engine().record<EffectKind::SoundPlay>(object(), clip_name());
    if (!active()) return;
    playing_ = true;
    // Playing again while the clip sounds starts the count afresh.
    started_ = engine().time();
}

void SoundSource::stop() {
    engine().record<EffectKind::SoundStop>(object(), clip_name());
    playing_ = false;
}

void SoundSource::set_clip(Clip* c) {
    clip.reset(c);
    playing_ = false;  // a new clip stops the old one
    engine().record<EffectKind::SoundClip>(object(), clip_name());
}

void SoundSource::set_volume(float v) {
    volume = std::clamp(v, 0.0f, 1.0f);
    engine().record<EffectKind::SoundVolume>(object(), clip_name(), double{volume});
}

void SoundSource::set_pitch(float p) {
    pitch = p;
    engine().record<EffectKind::SoundPitch>(object(), clip_name(), double{pitch});
}

void SoundSource::set_spatial_blend(float b) {
    spatialBlend = std::clamp(b, 0.0f, 1.0f);
    engine().record<EffectKind::SoundBlend>(object(), clip_name(), double{spatialBlend});
}

bool SoundSource::is_playing() const {
    if (!playing_ || !active()) return false;
    Clip* c = clip.find();
    if (!c) return false;
    if (loop) return true;
    const double rate = std::fabs(pitch);
    // At pitch 0 the end is never reached, and the division below would be by zero.
    if (rate == 0) return true;
    // A clip of 3 s at pitch 2 or -2 sounds for 1.5 s.
    return engine().time() - started_ < c->length() / rate;
}

}  // namespace ts
