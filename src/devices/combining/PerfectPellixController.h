#pragma once
// The combining gadget: a sword that turns into a gun, with the hyper gadget mounted on
// it. It switches between gun and blade mode, summons the bee, dragonfly and scorpion
// gadgets onto itself and removes them, collects the powers of four gadgets and, once
// all four are in, fires the maximum finisher whose charge waves end in one monster
// explosion through the hub. It acts only on its input operations.
#include "hub/OrvaSystem.h"
#include "platform/animation_player.h"
#include "platform/image.h"
#include "platform/sound_source.h"

class PerfectPellixController : public ts::Component {
    TS_COMPONENT(PerfectPellixController)
public:
    ts::Ref<OrvaSystem> ORVA;
    bool IsGun = false;
    bool IsBlade = false;
    bool IsFinisher = false;
    bool IsTorvanePower = false;
    bool IsVespralPower = false;
    bool IsMarroxPower = false;
    bool IsNettrakPower = false;
    bool IsVespralPellix = false;
    bool IsMarroxPellix = false;
    bool IsNettrakPellix = false;
    ts::Ref<ts::SoundSource> TorvanePowerSound;
    ts::Ref<ts::SoundSource> VespralPowerSound;
    ts::Ref<ts::SoundSource> MarroxPowerSound;
    ts::Ref<ts::SoundSource> NettrakPowerSound;
    ts::Ref<ts::SoundSource> AllPellixCombineSound;
    ts::Ref<ts::SoundSource> GunShot;
    ts::Ref<ts::SoundSource> BladeSlash;
    ts::Ref<ts::SoundSource> GunMode;
    ts::Ref<ts::SoundSource> BladeMode;
    ts::Ref<ts::SoundSource> MaximumHyperCyclone;
    ts::Ref<ts::SoundSource> MaximumHyperTyphoon;
    ts::Ref<ts::AnimationPlayer> HyperPellixTopWing;
    ts::Ref<ts::AnimationPlayer> HyperPellixUnderWing;
    ts::Ref<ts::AnimationPlayer> HyperPellixHandle;
    ts::Ref<ts::AnimationPlayer> PerfectPellixPosition;
    ts::Ref<ts::Image> SwipModeImg;
    ts::Ref<ts::Sprite> GunModeSprite;
    ts::Ref<ts::Sprite> BladeModeSprite;
    ts::Ref<ts::Clip> TorvaneHit;
    ts::Ref<ts::Clip> VespralHit;
    ts::Ref<ts::Clip> MarroxHit;
    ts::Ref<ts::Clip> NettrakHit;  // set by scenes, not chosen by SoundChange
    ts::Ref<ts::Clip> TorvaneShot;
    ts::Ref<ts::Clip> VespralShot;
    ts::Ref<ts::Clip> MarroxShot;
    ts::Ref<ts::Clip> NettrakShot;  // set by scenes, not chosen by SoundChange
    ts::Ref<ts::SoundSource> TorvaneSwordModeFinisher;
    ts::Ref<ts::SoundSource> VespralSwordModeFinisher;
    ts::Ref<ts::SoundSource> MarroxSwordModeFinisher;
    ts::Ref<ts::SoundSource> NettrakSwordModeFinisher;
    ts::Ref<ts::SoundSource> TorvaneGunModeFinisher;
    ts::Ref<ts::SoundSource> VespralGunModeFinisher;
    ts::Ref<ts::SoundSource> MarroxGunModeFinisher;
    ts::Ref<ts::SoundSource> NettrakGunModeFinisher;
    ts::Ref<ts::SoundSource> PellixRemover;
    ts::Ref<ts::AnimationPlayer> Wave1;
    ts::Ref<ts::AnimationPlayer> Wave2;
    ts::Ref<ts::AnimationPlayer> Wave3;
    ts::Ref<ts::AnimationPlayer> Wave4;
    ts::Ref<ts::AnimationPlayer> Wave5;
    ts::Ref<ts::AnimationPlayer> WaveBomb;
    ts::Ref<ts::AnimationPlayer> VespralPellixAnim;
    ts::Ref<ts::AnimationPlayer> VespralWingL;
    ts::Ref<ts::AnimationPlayer> VespralWingR;
    ts::Ref<ts::Object> VespralPellixSet;
    ts::Ref<ts::AnimationPlayer> MarroxPellixAnim;
    ts::Ref<ts::Object> MarroxPellixSet;
    ts::Ref<ts::AnimationPlayer> NettrakPellixAnim;
    ts::Ref<ts::AnimationPlayer> NettrakLeg1;
    ts::Ref<ts::AnimationPlayer> NettrakLeg2;
    ts::Ref<ts::AnimationPlayer> NettrakLeg3;
    ts::Ref<ts::AnimationPlayer> NettrakLeg4;
    ts::Ref<ts::AnimationPlayer> NettrakTail;
    ts::Ref<ts::Object> NettrakPellixSet;
    ts::Ref<ts::AnimationPlayer> VespralWave;
    ts::Ref<ts::AnimationPlayer> MarroxWave;
    ts::Ref<ts::AnimationPlayer> NettrakWave;
    ts::Ref<ts::AnimationPlayer> VespralBomb;
    ts::Ref<ts::AnimationPlayer> MarroxBomb;
    ts::Ref<ts::AnimationPlayer> NettrakBomb;
    ts::Ref<ts::SoundSource> Set;
    ts::Ref<ts::SoundSource> VespralFlySound;  // the flight of all three gadgets
    bool IsVespralPellixSet = false;  // the bee control's next press removes
    bool IsMarroxPellixSet = false;
    bool IsNettrakPellixSet = false;
    ts::Ref<ts::Image> VespralPellixSetImg;
    ts::Ref<ts::Image> MarroxPellixSetImg;
    ts::Ref<ts::Image> NettrakPellixSetImg;
    ts::Ref<ts::Sprite> VespralPellixSetSprite;
    ts::Ref<ts::Sprite> MarroxPellixSetSprite;
    ts::Ref<ts::Sprite> NettrakPellixSetSprite;
    ts::Ref<ts::Sprite> VespralPellixRemoveSprite;
    ts::Ref<ts::Sprite> MarroxPellixRemoveSprite;
    ts::Ref<ts::Sprite> NettrakPellixRemoveSprite;

    void SwipMode();
    void VespralPellixSetUp();
    void MarroxPellixSetUp();
    void NettrakPellixSetUp();
    void VespralPellixRemove();
    void MarroxPellixRemove();
    void NettrakPellixRemove();
    ts::Sequence VespralPellixCalling();
    ts::Sequence MarroxPellixCalling();
    ts::Sequence NettrakPellixCalling();

    void TorvanePower();
    void VespralPower();
    void MarroxPower();
    void NettrakPower();
    void Active();
    void ShotFinisher();
    ts::Sequence Charge();

private:
    ts::Sequence GunModeSound();
    ts::Sequence SwordModeSound();
    void SoundChange();

    ts::Sequence Combine();
    void WaveCharge();
    void ResetStatus();
};
