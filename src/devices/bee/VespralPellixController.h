#pragma once
// The bee wrist gadget: summoned, it flies in and lands on the wrist; it transforms,
// stands by, casts off, and then charges and fires its finisher by turns. The same
// controller runs the Torvanic variant of the three rivals, which transforms straight
// into its cast-off form and works its finisher through Henshin. The mode is the hub's
// Vespral flag, read afresh at every input and in the sequence steps that depend on it.
#include "hub/OrvaSystem.h"
#include "platform/animation_player.h"
#include "platform/button.h"
#include "platform/sound_source.h"

class VespralPellixController : public ts::Component {
    TS_COMPONENT(VespralPellixController)
public:
    ts::Ref<OrvaSystem> ORVA;
    bool IsSet = false;
    bool IsCastOffSet = false;  // standby reached (Vespral only)
    bool IsCastOff = false;     // Torvanic cast-off form (Torvanic only)
    bool IsHenshin = false;
    bool IsPelgrinString = false;  // Vespral finisher charged
    bool IsPelgrinBeat = false;    // Torvanic finisher charged
    ts::Ref<ts::AnimationPlayer> VespralStrapAnim;
    ts::Ref<ts::AnimationPlayer> VespralPellixAnim;
    ts::Ref<ts::AnimationPlayer> VespralWingL;
    ts::Ref<ts::AnimationPlayer> VespralWingR;
    ts::Ref<ts::AnimationPlayer> VespralWing;  // its object also carries a button and an image
    ts::Ref<ts::AnimationPlayer> VespralJoint1;
    ts::Ref<ts::AnimationPlayer> VespralJoint2;
    ts::Ref<ts::AnimationPlayer> VespralString;
    ts::Ref<ts::Button> CastOffButton;
    ts::Ref<ts::Button> PelgrinStringButton;
    ts::Ref<ts::SoundSource> Flying;
    ts::Ref<ts::SoundSource> Give;
    ts::Ref<ts::SoundSource> Set;
    ts::Ref<ts::SoundSource> VespralHenshin;
    ts::Ref<ts::SoundSource> VespralCastOffStart;
    ts::Ref<ts::SoundSource> VespralCastOffLoop;
    ts::Ref<ts::SoundSource> VespralCastOff;
    ts::Ref<ts::SoundSource> VespralPelgrinString;
    ts::Ref<ts::SoundSource> PelgrinBeat;
    ts::Ref<ts::SoundSource> VespralPelgrinStringChargeLoop;
    ts::Ref<ts::Object> TorvanicFlyingLED;
    ts::Ref<ts::Object> VespralPellixFlying;
    ts::Ref<ts::AnimationPlayer> VespralPellixMainAnim;
    ts::Ref<ts::AnimationPlayer> VespralPellixEyesLight;
    ts::Ref<ts::AnimationPlayer> VespralPellixButtonLight;
    ts::Ref<ts::AnimationPlayer> VespralPellixEyesLight2;
    ts::Ref<ts::AnimationPlayer> VespralPellixButtonLight2;
    ts::Ref<ts::AnimationPlayer> VespralPellixStrapLight;
    ts::Ref<ts::AnimationPlayer> TorvanicPellixEyesLight;
    ts::Ref<ts::AnimationPlayer> TorvanicPellixButtonLight;
    ts::Ref<ts::AnimationPlayer> TorvanicPellixEyesLight2;
    ts::Ref<ts::AnimationPlayer> TorvanicPellixButtonLight2;
    ts::Ref<ts::AnimationPlayer> VespralWaveHenshin;
    ts::Ref<ts::AnimationPlayer> MaskFormWave;
    ts::Ref<ts::AnimationPlayer> CastOffWave1;
    ts::Ref<ts::AnimationPlayer> CastOffWave2;
    ts::Ref<ts::AnimationPlayer> PelgrinFormWave;
    ts::Ref<ts::Object> CastOffLightingHeader;
    ts::Ref<ts::AnimationPlayer> FrontLighting;
    ts::Ref<ts::AnimationPlayer> BackLighting;
    ts::Ref<ts::Object> FirstLighting;
    ts::Ref<ts::Object> SubLighting;
    ts::Ref<ts::AnimationPlayer> FirstLightingPoint;  // held for the scene; nothing plays it
    ts::Ref<ts::Object> MaximumPelgrinPowerButton;

    void SetHenshin();
    void Henshin();
    void CastOff();
    void PelgrinString();

private:
    // The transformation, the same in both modes.
    void HenshinBlock();
    // Charged or fired, the finisher ends on the same lights and loop.
    void ChargeTail();
    // During clock-up the finisher lands as a counted kill and ends clock-up; otherwise
    // one monster explodes.
    void FinisherLands();

    ts::Sequence VespralPellixHold();
    ts::Sequence VespralHenshinLEDLgihtt();
    ts::Sequence VespralLEDStay(float delay);
    ts::Sequence CastOffLight();
    ts::Sequence VespralCastOffStartLEDLgihtt();
    ts::Sequence CastOffLoop();
    ts::Sequence CreatString();
    ts::Sequence PelgrinFormWaveLight();
    ts::Sequence ResetLight(float delay);
    ts::Sequence PelgrinStringLight();
    ts::Sequence PelgrinStringLoop();
    ts::Sequence WormExplosion();
};
