/*
 * Turns button presses into sounds, animations and flags for a toy weapon with two modes and three
 * attachable gadgets. Two groups of flags carry the state between presses: mode and attached
 * gadgets, from which SoundChange picks the clip that Active later plays, and the collected
 * powers, which Combine turns into an armed finisher. Whatever alters the mode or a gadget flag
 * must call SoundChange afterwards, because the trigger plays its source without choosing a clip.
 * Delays are coroutines that run up to their first wait within the press that starts them, then
 * carry on without rechecking the state.
 */
#include "devices/combining/PerfectPellixController.h"

#include "platform/engine.h"

void PerfectPellixController::bind(ts::Binder<PerfectPellixController>& b) {
    TS_FIELD(b, ORVA);
    TS_FIELD(b, IsGun);
    TS_FIELD(b, IsBlade);
    TS_FIELD(b, IsFinisher);
    TS_FIELD(b, IsTorvanePower);
    TS_FIELD(b, IsVespralPower);
    TS_FIELD(b, IsMarroxPower);
    TS_FIELD(b, IsNettrakPower);
    TS_FIELD(b, IsVespralPellix);
    TS_FIELD(b, IsMarroxPellix);
    TS_FIELD(b, IsNettrakPellix);
    TS_FIELD(b, TorvanePowerSound);
    TS_FIELD(b, VespralPowerSound);
    TS_FIELD(b, MarroxPowerSound);
    TS_FIELD(b, NettrakPowerSound);
    TS_FIELD(b, AllPellixCombineSound);
    TS_FIELD(b, GunShot);
    TS_FIELD(b, BladeSlash);
    TS_FIELD(b, GunMode);
    TS_FIELD(b, BladeMode);
    TS_FIELD(b, MaximumHyperCyclone);
    TS_FIELD(b, MaximumHyperTyphoon);
    TS_FIELD(b, HyperPellixTopWing);
    TS_FIELD(b, HyperPellixUnderWing);
    TS_FIELD(b, HyperPellixHandle);
    TS_FIELD(b, PerfectPellixPosition);
    TS_FIELD(b, SwipModeImg);
    TS_FIELD(b, GunModeSprite);
    TS_FIELD(b, BladeModeSprite);
    TS_FIELD(b, TorvaneHit);
    TS_FIELD(b, VespralHit);
    TS_FIELD(b, MarroxHit);
    TS_FIELD(b, NettrakHit);
    TS_FIELD(b, TorvaneShot);
    TS_FIELD(b, VespralShot);
    TS_FIELD(b, MarroxShot);
    TS_FIELD(b, NettrakShot);
    TS_FIELD(b, TorvaneSwordModeFinisher);
    TS_FIELD(b, VespralSwordModeFinisher);
    TS_FIELD(b, MarroxSwordModeFinisher);
    TS_FIELD(b, NettrakSwordModeFinisher);
    TS_FIELD(b, TorvaneGunModeFinisher);
    TS_FIELD(b, VespralGunModeFinisher);
    TS_FIELD(b, MarroxGunModeFinisher);
    TS_FIELD(b, NettrakGunModeFinisher);
    TS_FIELD(b, PellixRemover);
    TS_FIELD(b, Wave1);
    TS_FIELD(b, Wave2);
    TS_FIELD(b, Wave3);
    TS_FIELD(b, Wave4);
    TS_FIELD(b, Wave5);
    TS_FIELD(b, WaveBomb);
    TS_FIELD(b, VespralPellixAnim);
    TS_FIELD(b, VespralWingL);
    TS_FIELD(b, VespralWingR);
    TS_FIELD(b, VespralPellixSet);
    TS_FIELD(b, MarroxPellixAnim);
    TS_FIELD(b, MarroxPellixSet);
    TS_FIELD(b, NettrakPellixAnim);
    TS_FIELD(b, NettrakLeg1);
    TS_FIELD(b, NettrakLeg2);
    TS_FIELD(b, NettrakLeg3);
    TS_FIELD(b, NettrakLeg4);
    TS_FIELD(b, NettrakTail);
    TS_FIELD(b, NettrakPellixSet);
    TS_FIELD(b, VespralWave);
    TS_FIELD(b, MarroxWave);
    TS_FIELD(b, NettrakWave);
    TS_FIELD(b, VespralBomb);
    TS_FIELD(b, MarroxBomb);
    TS_FIELD(b, NettrakBomb);
    TS_FIELD(b, Set);
    TS_FIELD(b, VespralFlySound);
    TS_FIELD(b, IsVespralPellixSet);
    TS_FIELD(b, IsMarroxPellixSet);
    TS_FIELD(b, IsNettrakPellixSet);
    TS_FIELD(b, VespralPellixSetImg);
    TS_FIELD(b, MarroxPellixSetImg);
    TS_FIELD(b, NettrakPellixSetImg);
    TS_FIELD(b, VespralPellixSetSprite);
    TS_FIELD(b, MarroxPellixSetSprite);
    TS_FIELD(b, NettrakPellixSetSprite);
    TS_FIELD(b, VespralPellixRemoveSprite);
    TS_FIELD(b, MarroxPellixRemoveSprite);
    TS_FIELD(b, NettrakPellixRemoveSprite);
    TS_OPERATION(b, SwipMode);
    TS_OPERATION(b, VespralPellixSetUp);
    TS_OPERATION(b, MarroxPellixSetUp);
    TS_OPERATION(b, NettrakPellixSetUp);
    // The removals can also be called as operations of their own. They clear the attached flag but
    // leave the toggle flag and the control's picture alone; only the SetUp methods change those
    // two.
    TS_OPERATION(b, VespralPellixRemove);
    TS_OPERATION(b, MarroxPellixRemove);
    TS_OPERATION(b, NettrakPellixRemove);
    TS_OPERATION(b, TorvanePower);
    TS_OPERATION(b, VespralPower);
    TS_OPERATION(b, MarroxPower);
    TS_OPERATION(b, NettrakPower);
    TS_OPERATION(b, Active);
    TS_OPERATION(b, ShotFinisher);
}
TS_REGISTER_COMPONENT(PerfectPellixController)

// The control's picture shows the mode that the next press switches to. With neither
// mode set (the start) the press selects gun mode.
void PerfectPellixController::SwipMode() {
    if (IsGun) {
        HyperPellixTopWing->play("Perfect Pellix Top Wing Open");
        HyperPellixUnderWing->play("Perfect Pellix Under Wing Open");
        HyperPellixHandle->play("Perfect Pellix Handle Blade Mode");
        PerfectPellixPosition->play("Perfect Pellix Blade Mode Position");
        SwipModeImg->set_sprite(&*GunModeSprite);
        Set->play();
        start_sequence("SwordModeSound", SwordModeSound());
        // Both flags are written together, so a press never leaves both modes set, and they must
        // change before the SoundChange below, which reads IsGun to pick the source.
        IsBlade = true;
        IsGun = false;
    } else {
        HyperPellixTopWing->play("Perfect Pellix Top Wing Close");
        HyperPellixUnderWing->play("Perfect Pellix Under Wing Close");
        HyperPellixHandle->play("Perfect Pellix Handle Gun Mode");
        PerfectPellixPosition->play("Perfect Pellix Gun Mode Position");
        SwipModeImg->set_sprite(&*BladeModeSprite);
        Set->play();
        start_sequence("GunModeSound", GunModeSound());
        IsBlade = false;
        IsGun = true;
    }
    // Gives the mode just entered its clip, which may be out of date if gadgets came or went in
    // the other mode. Example: attaching the bee in gun mode sets only GunShot; switching to blade
    // mode then puts VespralHit on BladeSlash.
    SoundChange();
}

ts::Sequence PerfectPellixController::GunModeSound() {
    co_await ts::wait_seconds(0.25);
    GunMode->play();
}

ts::Sequence PerfectPellixController::SwordModeSound() {
    co_await ts::wait_seconds(0.25);
    BladeMode->play();
}

// Only the current mode's source gets a clip; the other keeps the one it was last given.
// The scorpion brings no clip of its own here: with only it attached the Torvane clips
// stay.
void PerfectPellixController::SoundChange() {
    ts::SoundSource& source = IsGun ? *GunShot : *BladeSlash;
    ts::Clip* clip = nullptr;
    // The order is a priority: the bee wins over the dragonfly. In blade mode with both attached
    // the clip is VespralHit; removing the bee clears its flag and the same chain then gives
    // MarroxHit. With neither mode set IsGun is false, so the hit clip goes to BladeSlash.
    if (IsVespralPellix)
        clip = IsGun ? &*VespralShot : &*VespralHit;
    else if (IsMarroxPellix)
        clip = IsGun ? &*MarroxShot : &*MarroxHit;
    else
        clip = IsGun ? &*TorvaneShot : &*TorvaneHit;
    source.set_clip(clip);
}

void PerfectPellixController::VespralPellixSetUp() {
    // IsVespralPellixSet decides only what the next press does; IsVespralPellix, set by the
    // arrival and cleared by the removal, is what the clips and ShotFinisher go by. Both change
    // within the same press.
    if (IsVespralPellixSet) {
        IsVespralPellixSet = false;
        VespralPellixRemove();
        VespralPellixSetImg->set_sprite(&*VespralPellixSetSprite);
    } else {
        IsVespralPellixSet = true;
        start_sequence("VespralPellixCalling", VespralPellixCalling());
        VespralPellixSetImg->set_sprite(&*VespralPellixRemoveSprite);
    }
}

void PerfectPellixController::MarroxPellixSetUp() {
    // Works independently of the other two controls: attaching the dragonfly detaches nothing, so
    // several gadgets can be on together. SoundChange then goes by its priority and ShotFinisher
    // stays silent.
    if (IsMarroxPellixSet) {
        IsMarroxPellixSet = false;
        MarroxPellixRemove();
        MarroxPellixSetImg->set_sprite(&*MarroxPellixSetSprite);
    } else {
        IsMarroxPellixSet = true;
        start_sequence("MarroxPellixCalling", MarroxPellixCalling());
        MarroxPellixSetImg->set_sprite(&*MarroxPellixRemoveSprite);
    }
}

void PerfectPellixController::NettrakPellixSetUp() {
    if (IsNettrakPellixSet) {
        IsNettrakPellixSet = false;
        NettrakPellixRemove();
        NettrakPellixSetImg->set_sprite(&*NettrakPellixSetSprite);
    } else {
        IsNettrakPellixSet = true;
        start_sequence("NettrakPellixCalling", NettrakPellixCalling());
        NettrakPellixSetImg->set_sprite(&*NettrakPellixRemoveSprite);
    }
}

// The arrivals read no flag: a gadget removed during its first second still lands, its
// attached object and wave shown while its flags say detached.

ts::Sequence PerfectPellixController::VespralPellixCalling() {
    // The attached flag counts from here, so the clips change as soon as the summon is pressed.
    IsVespralPellix = true;
    SoundChange();
    VespralPellixAnim->object().show();
    VespralFlySound->play();
    VespralPellixAnim->play("The Vespral Pellix Set");
    VespralWingL->play("The Vespral Wing L Fly");
    VespralWingR->play("The Vespral Wing R Fly");
    // An earlier landing leaves the bomb shown, so it is hidden for the flight and appears again
    // only at the landing.
    VespralBomb->object().hide();
    co_await ts::wait_seconds(1);
    VespralBomb->object().show();
    // One flight source serves all three arrivals, so the first landing stops it for any gadget
    // still in the air.
    VespralFlySound->stop();
    VespralBomb->play("White Bomb");
    VespralPellixAnim->object().hide();
    VespralPellixSet->show();
    Set->play();
    VespralWave->object().show();
    VespralWave->play("Perfect Pellix Set Wave");
}

ts::Sequence PerfectPellixController::MarroxPellixCalling() {
    // Set before the wait so that the clip follows the press. If the bee is attached as well,
    // SoundChange still picks the bee's clip.
    IsMarroxPellix = true;
    SoundChange();
    MarroxPellixAnim->object().show();
    VespralFlySound->play();
    MarroxPellixAnim->play("Marrox Pellix Set");
    MarroxBomb->object().hide();
    co_await ts::wait_seconds(1);
    MarroxBomb->object().show();
    VespralFlySound->stop();
    MarroxBomb->play("White Bomb");
    MarroxPellixAnim->object().hide();
    MarroxPellixSet->show();
    Set->play();
    MarroxWave->object().show();
    MarroxWave->play("Perfect Pellix Set Wave");
}

ts::Sequence PerfectPellixController::NettrakPellixCalling() {
    IsNettrakPellix = true;
    SoundChange();
    NettrakPellixAnim->object().show();
    VespralFlySound->play();
    NettrakPellixAnim->play("Nettrak Pellix Set");
    // The legs and the tail have animation players of their own and must be started beside the
    // body's flight; the landing hides only the object of NettrakPellixAnim.
    NettrakLeg1->play("Nettrak Leg 1");
    NettrakLeg2->play("Nettrak Leg 2");
    NettrakLeg3->play("Nettrak Leg 3");
    NettrakLeg4->play("Nettrak Leg 4");
    NettrakTail->play("Nettrak Tail");
    NettrakBomb->object().hide();
    co_await ts::wait_seconds(1);
    NettrakBomb->object().show();
    VespralFlySound->stop();
    NettrakBomb->play("White Bomb");
    NettrakPellixAnim->object().hide();
    NettrakPellixSet->show();
    Set->play();
    NettrakWave->object().show();
    NettrakWave->play("Perfect Pellix Set Wave");
}

void PerfectPellixController::VespralPellixRemove() {
    VespralPellixSet->hide();
    // The removal burst reuses the landing's bomb, relying on a finished landing to have left that
    // object shown.
    VespralBomb->play("White Bomb");
    VespralWave->object().hide();
    IsVespralPellix = false;
    SoundChange();
    PellixRemover->play();
}

void PerfectPellixController::MarroxPellixRemove() {
    MarroxPellixSet->hide();
    MarroxBomb->play("White Bomb");
    MarroxWave->object().hide();
    // Cleared before SoundChange, which could otherwise choose the dragonfly's clip once more.
    IsMarroxPellix = false;
    SoundChange();
    PellixRemover->play();
}

void PerfectPellixController::NettrakPellixRemove() {
    NettrakPellixSet->hide();
    NettrakBomb->play("White Bomb");
    NettrakWave->object().hide();
    IsNettrakPellix = false;
    SoundChange();
    PellixRemover->play();
}

// The powers test nothing: a power counts whether or not its gadget is attached, and
// giving it again plays its voice again.

void PerfectPellixController::TorvanePower() {
    IsTorvanePower = true;
    TorvanePowerSound->play();
    // Started at every power, so the four may come in any order; until the last one is in, each
    // run ends at the test in Combine.
    start_sequence("Combine", Combine());
}

void PerfectPellixController::VespralPower() {
    IsVespralPower = true;
    VespralPowerSound->play();
    start_sequence("Combine", Combine());
}

void PerfectPellixController::MarroxPower() {
    IsMarroxPower = true;
    MarroxPowerSound->play();
    start_sequence("Combine", Combine());
}

void PerfectPellixController::NettrakPower() {
    IsNettrakPower = true;
    NettrakPowerSound->play();
    start_sequence("Combine", Combine());
}

// Arms the finisher at the press that completes the four powers; the voice follows.
// Every press while armed starts another copy that plays the voice again.
ts::Sequence PerfectPellixController::Combine() {
    if (!(IsTorvanePower && IsVespralPower && IsMarroxPower && IsNettrakPower)) co_return;
    IsFinisher = true;
    // The flag above is already set during this wait, so a trigger pulled one second after the
    // fourth power fires the finisher, and the voice still comes half a second later.
    co_await ts::wait_seconds(1.5);
    AllPellixCombineSound->play();
}

// The trigger. With neither mode set it does nothing, and an armed device stays armed.
void PerfectPellixController::Active() {
    if (IsGun) {
        // A plain shot returns before the resets below, so powers already collected survive it:
        // after three powers and any number of shots, the fourth power still arms the device.
        if (!IsFinisher) {
            GunShot->play();
            return;
        }
        MaximumHyperCyclone->play();
    } else if (IsBlade) {
        if (!IsFinisher) {
            BladeSlash->play();
            return;
        }
        MaximumHyperTyphoon->play();
    } else {
        return;
    }
    // The armed flag and the powers are dropped together, so the next finisher needs all four
    // powers again. Were the powers left set, a single power press would pass the test in Combine
    // and arm the device.
    IsFinisher = false;
    // Must come before Charge is started: Charge shows the waves at its start, and hiding them
    // afterwards would leave the whole run unseen.
    WaveCharge();
    IsTorvanePower = false;
    IsVespralPower = false;
    IsMarroxPower = false;
    IsNettrakPower = false;
    start_sequence("Charge", Charge());
}

// Switched off here and on again by Charge within the same call, so the waves start afresh.
void PerfectPellixController::WaveCharge() {
    Wave1->object().hide();
    Wave2->object().hide();
    Wave3->object().hide();
    Wave4->object().hide();
    Wave5->object().hide();
    WaveBomb->object().hide();
}

// A finisher fired while an earlier charge still runs starts a second run beside it;
// each ends in its own explosion. The waves stay shown afterwards.
ts::Sequence PerfectPellixController::Charge() {
    Wave1->object().show();
    Wave2->object().show();
    Wave3->object().show();
    Wave4->object().show();
    Wave5->object().show();
    WaveBomb->object().show();
    // Counted from the trigger, the waves play at 2.5, 2.85, 3.2, 3.55 and 3.9 seconds, the wave
    // bomb at 5.15 and the explosion at 5.65. A wait changed here moves everything after it.
    co_await ts::wait_seconds(2.5);
    Wave1->play("Charge Wave");
    co_await ts::wait_seconds(0.35);
    Wave2->play("Charge Wave");
    co_await ts::wait_seconds(0.35);
    Wave3->play("Charge Wave");
    co_await ts::wait_seconds(0.35);
    Wave4->play("Charge Wave");
    co_await ts::wait_seconds(0.35);
    Wave5->play("Charge Wave");
    co_await ts::wait_seconds(1.25);
    WaveBomb->play("Perfect Pellix Set Wave");
    co_await ts::wait_seconds(0.5);
    ORVA->WormExplosion();
}

// Silent with two or more gadgets attached; with neither mode set it takes the sword-mode
// sources. Reads no power and changes no flag.
void PerfectPellixController::ShotFinisher() {
    // The flags add up as 0 or 1 each: bee and scorpion give 1 + 0 + 1 = 2 and nothing plays. Past
    // this line at most one is set, so the order of the branches does not matter, unlike in
    // SoundChange.
    if (IsVespralPellix + IsMarroxPellix + IsNettrakPellix >= 2) return;
    if (IsVespralPellix) {
        if (IsGun) VespralGunModeFinisher->play();
        else VespralSwordModeFinisher->play();
    } else if (IsMarroxPellix) {
        if (IsGun) MarroxGunModeFinisher->play();
        else MarroxSwordModeFinisher->play();
    } else if (IsNettrakPellix) {
        if (IsGun) NettrakGunModeFinisher->play();
        else NettrakSwordModeFinisher->play();
    } else {
        if (IsGun) TorvaneGunModeFinisher->play();
        else TorvaneSwordModeFinisher->play();
    }
}

// Clears the powers without firing; nothing in the gadget calls it.
void PerfectPellixController::ResetStatus() {
    // IsFinisher is left as it is: a device already armed stays armed and can still fire.
    IsTorvanePower = false;
    IsVespralPower = false;
    IsMarroxPower = false;
    IsNettrakPower = false;
}
