#pragma once
#include "platform/binder.h"
#include "platform/sound_source.h"

// Plays one sound source of SoundOn, chosen at random; others keep playing.
class RandomSoundPlayer : public ts::Component {
    TS_COMPONENT(RandomSoundPlayer)
public:
    ts::List<ts::Ref<ts::SoundSource>> SoundOn;

    void PlayRandomSound();
};
