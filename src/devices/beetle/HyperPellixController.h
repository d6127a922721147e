#pragma once
// The hyper gadget of the Torvane character. Its first horn press is the hyper
// cast-off: a voice, lights and a wave, the combining gadget's button, and the hub's
// clock-up sounds switched to their hyper clips. Later presses only sound the
// maximum-power voice.
#include "hub/OrvaSystem.h"
#include "platform/animation_player.h"
#include "platform/button.h"
#include "platform/sound_source.h"

class HyperPellixController : public ts::Component {
    TS_COMPONENT(HyperPellixController)
public:
    bool IsHyperCastOff = false;
    ts::Ref<OrvaSystem> ORVA;
    ts::Ref<ts::AnimationPlayer> HyperPellixHorn;
    ts::Ref<ts::AnimationPlayer> Main;
    ts::Ref<ts::SoundSource> HyperCastOffSound;
    ts::Ref<ts::SoundSource> MaximumPelgrinPower;
    // The hub's clock-up sound sources, whose clips are replaced; never played here.
    ts::Ref<ts::SoundSource> ClockUp;
    ts::Ref<ts::SoundSource> ClockUpLoop;
    ts::Ref<ts::SoundSource> ClockOver;
    ts::Ref<ts::Clip> HyperClockUp;
    ts::Ref<ts::Clip> TorvaneHyperClockUp;
    ts::Ref<ts::Clip> HyperClockUpLoop;
    ts::Ref<ts::Clip> HyperClockOver;
    ts::Ref<ts::Object> HyperCastOffLightingHeader;
    ts::Ref<ts::AnimationPlayer> TopParticleLight;
    ts::Ref<ts::AnimationPlayer> UnderParticleLight;
    ts::Ref<ts::AnimationPlayer> HyperPellixEyesLight;
    ts::Ref<ts::AnimationPlayer> HyperCastOffWave;
    ts::Ref<ts::Button> PerfectPellixButton;

    void HyperSelecter();
    void HornActive();

private:
    ts::Sequence CastOffLight();
    ts::Sequence HyperCastOffWaveLight();
};
