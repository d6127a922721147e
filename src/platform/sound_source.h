#pragma once
// Sound source: plays its clip; clip, volume, pitch and spatial blend can be set.
#include "platform/binder.h"

namespace ts {

class SoundSource : public Component {
    TS_COMPONENT(SoundSource)
public:
    Ref<Clip> clip;
    float volume = 1;
    float pitch = 1;
    float spatialBlend = 0;
    bool loop = false;

    // A source on an inactive object records the call but does not sound.
    void play();
    void stop();
    void set_clip(Clip* c);
    void set_volume(float v);
    void set_pitch(float p);
    void set_spatial_blend(float b);
    // While sounding: from play until stop, hiding, or the clip's end (never for a loop).
    bool is_playing() const;
    void on_disable() override { playing_ = false; }

    void Play() { play(); }
    void Stop() { stop(); }

private:
    std::string_view clip_name() const;
    bool playing_ = false;
    double started_ = 0;
};

}  // namespace ts
