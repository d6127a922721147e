#pragma once
// The Nettrak gadget: a scorpion that walks in, is set onto the sword, transforms, casts
// off the armour by its tail and fires a slash finisher from the sword's handle. During
// the hub's clock-up every handle press counts a kill, and a charged press makes the
// clock-up slash instead of the finisher. The timed light sequences test no flag and
// run on whatever state the gadget reaches meanwhile.
#include "hub/OrvaSystem.h"
#include "platform/animation_player.h"
#include "platform/button.h"
#include "platform/sound_source.h"

class NettrakPellixController : public ts::Component {
    TS_COMPONENT(NettrakPellixController)
public:
    ts::Ref<OrvaSystem> ORVA;
    ts::Ref<ts::Button> NettrakPellixButton;
    ts::Ref<ts::Button> NettrakPellixTailButton;
    ts::Ref<ts::Button> NettrakFendraHandle;
    ts::Ref<ts::Object> NettrakFendraHandleDummy;
    bool IsTailSet = false;
    bool IsSet = false;
    bool IsHenshin = false;
    bool IsCassOff = false;
    bool IsFinisher = false;  // never cleared once the cast-off is complete
    bool IsSlash = false;
    bool IsPelgrinSlash = false;
    bool IsReadyAttack = false;
    bool IsFinisherSlash = false;  // a clock-up slash was made in this clock-up
    ts::Ref<ts::AnimationPlayer> NettrakLeg1;
    ts::Ref<ts::AnimationPlayer> NettrakLeg2;
    ts::Ref<ts::AnimationPlayer> NettrakLeg3;
    ts::Ref<ts::AnimationPlayer> NettrakLeg4;
    ts::Ref<ts::AnimationPlayer> NettrakTail;
    ts::Ref<ts::AnimationPlayer> NettrakPellix;
    ts::Ref<ts::AnimationPlayer> NettrakFendra;
    ts::Ref<ts::SoundSource> NettrakStandy;
    ts::Ref<ts::SoundSource> NettrakHenshin;
    ts::Ref<ts::SoundSource> NettrakCassOffStart;
    ts::Ref<ts::SoundSource> NettrakCassOffLoop;
    ts::Ref<ts::SoundSource> NettrakCassOff;
    ts::Ref<ts::SoundSource> NettrakFinisherLoop;
    ts::Ref<ts::SoundSource> NettrakFinisherSlash;
    ts::Ref<ts::AnimationPlayer> NettrakPellixEyesLEDAnim;
    ts::Ref<ts::AnimationPlayer> NettrakPellixTailLEDAnim;
    ts::Ref<ts::AnimationPlayer> NettrakFendraHandleLEDAnim;
    ts::Ref<ts::SoundSource> NettrakFinisherSlashWithClockUp;
    ts::Ref<ts::SoundSource> NettrakSlash;
    ts::Ref<ts::SoundSource> Set;
    ts::Ref<ts::Object> WalkingEffect;
    ts::Ref<ts::Object> PelgrinSlashUI;
    ts::Ref<ts::Object> CastOffLightingHeader;
    ts::Ref<ts::AnimationPlayer> BladeLighting;
    ts::Ref<ts::AnimationPlayer> BladeLightingBack;
    ts::Ref<ts::Object> FirstLighting;
    ts::Ref<ts::Object> SubLighting;
    ts::Ref<ts::AnimationPlayer> FirstLightingPoint;
    ts::Ref<ts::AnimationPlayer> MaskFormWave;
    ts::Ref<ts::AnimationPlayer> PelgrinFormWave;
    ts::Ref<ts::AnimationPlayer> CastOffWave;

    void NettrakSelecter();
    void NettrakStandby();
    void NettrakTailSelecter();
    void NettrakHandle();

    void Henshin();
    void NettrakTailActive();
    void ResetLight();
    void NettrakLEDActive();
    void NettrakLEDCharge();

private:
    ts::Sequence NettrakLEDStay(float delay);
    ts::Sequence NettrakLEDReset(float delay);
    ts::Sequence NettrakPellixAndFendraSet();
    ts::Sequence MaskFormWaveLight(float delay);
    ts::Sequence PelgrinFormWaveLight(float delay);
    ts::Sequence SwitchNettrakHandle();
    ts::Sequence CastOffLoop();
    ts::Sequence CastOffLight();
    ts::Sequence PelgrinSlashLight();
    ts::Sequence WormExplosion();

    void CastOffFlashOn();
};
