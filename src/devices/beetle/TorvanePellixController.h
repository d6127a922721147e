/*
 * Declares the flags that hold the gadget's progress, the scene references its steps act on, and
 * the inputs that drive it. The inputs return at once; anything that must happen later is a
 * private coroutine returning ts::Sequence. Those coroutines reach the fields through the object
 * after each wait, so the component and its references must still be usable then.
 */
#pragma once
// The Torvane gadget: a flying beetle that is caught, set on the belt to transform,
// and worked by its horn and three number buttons. Each input tests the flags in a
// fixed order and runs the first branch that matches; the timed light and sound
// sequences it starts run on, whatever state the gadget reaches meanwhile.
#include "hub/OrvaSystem.h"
#include "platform/animation_player.h"
#include "platform/button.h"
#include "platform/sound_source.h"

class TorvanePellixController : public ts::Component {
    TS_COMPONENT(TorvanePellixController)
public:
    ts::Ref<OrvaSystem> ORVA;
    // IsFly to IsCastOff name five phases, and the inputs leave exactly one of them true. A new
    // phase must clear the old flag as it sets its own, or the earlier test in the chain wins.
    // IsFly starts true, so the first MoveHenshin is a catch.
    bool IsFly = true;
    bool IsCatch = false;
    bool IsHenshin = false;
    bool IsHalfCastOff = false;
    bool IsCastOff = false;
    // The three number flags and IsPelgrinKick refine the cast-off phase and don't replace it:
    // they are set and cleared while IsCastOff stays true.
    bool IsOne = false;
    bool IsTwo = false;
    bool IsThree = false;
    bool IsPelgrinKick = false;
    ts::Ref<ts::AnimationPlayer> TorvaniPellixMain;
    ts::Ref<ts::SoundSource> TorvaneHenshin;
    ts::Ref<ts::SoundSource> TorvaneCastOffStart;
    ts::Ref<ts::SoundSource> TorvaneCastOffLoop;
    ts::Ref<ts::SoundSource> TorvaneCastOff;
    ts::Ref<ts::SoundSource> TorvaneOneSound;
    ts::Ref<ts::SoundSource> TorvaneTwoSound;
    ts::Ref<ts::SoundSource> TorvaneThreeSound;
    // Played by every horn step that takes effect, and with a short delay when the gadget is set
    // on the belt.
    ts::Ref<ts::SoundSource> Set;
    ts::Ref<ts::SoundSource> TorvanePelgrinKick;
    ts::Ref<ts::SoundSource> TorvanePelgrinKickVoice;
    ts::Ref<ts::SoundSource> TorvaneFlyingSound;
    ts::Ref<ts::SoundSource> TorvaneActiveSound;
    ts::Ref<ts::SoundSource> TorvaneCatchSound;
    ts::Ref<ts::SoundSource> PutOn;
    ts::Ref<ts::Object> TorvaneBelt;
    ts::Ref<ts::Object> TorvaneWingLightTop;
    ts::Ref<ts::Object> TorvaneWingLightUnder;
    ts::Ref<ts::Button> TorvaneHenshinButton;
    ts::Ref<ts::Button> TorvaneHorn;
    ts::Ref<ts::Button> TorvaneOne;
    ts::Ref<ts::Button> TorvaneTwo;
    ts::Ref<ts::Button> TorvaneThree;
    // The horn is animated by two players, so each pose change must drive both; the half-open pose
    // uses this one alone.
    ts::Ref<ts::AnimationPlayer> TorvaneHornCloseAnim;
    ts::Ref<ts::AnimationPlayer> TorvaneHornOpenAnim;
    ts::Ref<ts::AnimationPlayer> TorvaneHeadAnim;
    ts::Ref<ts::AnimationPlayer> TorvaneLED;
    ts::Ref<ts::AnimationPlayer> TorvaneLEDLeft;
    ts::Ref<ts::AnimationPlayer> TorvaneLEDCenter;
    ts::Ref<ts::AnimationPlayer> TorvaneTopWingAnim;
    ts::Ref<ts::AnimationPlayer> TorvaneUnderWingAnim;
    ts::Ref<ts::AnimationPlayer> CastOffWave;
    ts::Ref<ts::AnimationPlayer> HenshinWave;
    ts::Ref<ts::AnimationPlayer> PelgrinFormWave;
    ts::Ref<ts::Button> HyperButton;
    // Shared by the cast-off lights and the finisher lights, so hiding it for one also affects the
    // other.
    ts::Ref<ts::Object> CastOffLightingHeader;
    ts::Ref<ts::Object> TorvaneCastOffLight1;
    ts::Ref<ts::Object> TorvaneCastOffLight2;
    ts::Ref<ts::Object> TorvaneCastOffLight3;
    ts::Ref<ts::AnimationPlayer> TorvaneCastOffLeftLight;
    ts::Ref<ts::AnimationPlayer> TorvaneCastOffRightLight;
    ts::Ref<ts::AnimationPlayer> TorvaneCastOffHandLeftLight;
    ts::Ref<ts::AnimationPlayer> TorvaneCastOffHandRightLight;
    ts::Ref<ts::AnimationPlayer> TorvanePelgrinKickLight1;
    ts::Ref<ts::AnimationPlayer> TorvanePelgrinKickLight2;

    void TorvanePellyx();
    void MoveHenshin();
    // Does nothing before the gadget is on the belt.
    void HornActive();
    void One();
    void Two();
    void Three();

private:
    void HornCloseSet();

    // Waits, then calls the hub's method of the same name; the ORVA-> prefix there is what keeps
    // it from naming this one.
    ts::Sequence WormExplosion();
    ts::Sequence PelgrinKickVoice();
    ts::Sequence HenshinSetDelay();
    ts::Sequence CastOffDelay();
    ts::Sequence CatchTorvanePellix();
    ts::Sequence PelgrinFormWaveLight();
    ts::Sequence HenshinLight();
    ts::Sequence CastOffLightStart();
    ts::Sequence CastOffLight();
    ts::Sequence PelgrinKickLight();
};
