/*
 * Drives a weapon with a gun mode and a blade mode, onto which three gadgets can be mounted, and
 * answers each press with sounds, animations and pictures. Presses enter through the operations
 * registered in bind; delayed effects run in sequences that keep going after the press has
 * returned. The mode flags and the attached flags are the shared state: SoundChange turns them
 * into a loaded clip, so it has to run after either kind changes. The power flags lead through
 * Combine to IsFinisher, which Active spends on a finisher before Charge carries the effect on to
 * the hub's explosion.
 */
#include "devices/combining/PerfectPellixController.h"

#include "platform/engine.h"

// Pairs each text name with a member. SoundChange, WaveCharge and the sequences are left out,
// because here they run as steps of the operations registered at the end.
void PerfectPellixController::bind(ts::Binder<PerfectPellixController>& b) {
    b.field("ORVA", &PerfectPellixController::ORVA);
    b.field("IsGun", &PerfectPellixController::IsGun);
    b.field("IsBlade", &PerfectPellixController::IsBlade);
    b.field("IsFinisher", &PerfectPellixController::IsFinisher);
    b.field("IsTorvanePower", &PerfectPellixController::IsTorvanePower);
    b.field("IsVespralPower", &PerfectPellixController::IsVespralPower);
    b.field("IsMarroxPower", &PerfectPellixController::IsMarroxPower);
    b.field("IsNettrakPower", &PerfectPellixController::IsNettrakPower);
    b.field("IsVespralPellix", &PerfectPellixController::IsVespralPellix);
    b.field("IsMarroxPellix", &PerfectPellixController::IsMarroxPellix);
    b.field("IsNettrakPellix", &PerfectPellixController::IsNettrakPellix);
    b.field("TorvanePowerSound", &PerfectPellixController::TorvanePowerSound);
    b.field("VespralPowerSound", &PerfectPellixController::VespralPowerSound);
    b.field("MarroxPowerSound", &PerfectPellixController::MarroxPowerSound);
    b.field("NettrakPowerSound", &PerfectPellixController::NettrakPowerSound);
    b.field("AllPellixCombineSound", &PerfectPellixController::AllPellixCombineSound);
    b.field("GunShot", &PerfectPellixController::GunShot);
    b.field("BladeSlash", &PerfectPellixController::BladeSlash);
    b.field("GunMode", &PerfectPellixController::GunMode);
    b.field("BladeMode", &PerfectPellixController::BladeMode);
    b.field("MaximumHyperCyclone", &PerfectPellixController::MaximumHyperCyclone);
    b.field("MaximumHyperTyphoon", &PerfectPellixController::MaximumHyperTyphoon);
    b.field("HyperPellixTopWing", &PerfectPellixController::HyperPellixTopWing);
    b.field("HyperPellixUnderWing", &PerfectPellixController::HyperPellixUnderWing);
    b.field("HyperPellixHandle", &PerfectPellixController::HyperPellixHandle);
    b.field("PerfectPellixPosition", &PerfectPellixController::PerfectPellixPosition);
    b.field("SwipModeImg", &PerfectPellixController::SwipModeImg);
    b.field("GunModeSprite", &PerfectPellixController::GunModeSprite);
    b.field("BladeModeSprite", &PerfectPellixController::BladeModeSprite);
    b.field("TorvaneHit", &PerfectPellixController::TorvaneHit);
    b.field("VespralHit", &PerfectPellixController::VespralHit);
    b.field("MarroxHit", &PerfectPellixController::MarroxHit);
    b.field("NettrakHit", &PerfectPellixController::NettrakHit);
    b.field("TorvaneShot", &PerfectPellixController::TorvaneShot);
    b.field("VespralShot", &PerfectPellixController::VespralShot);
    b.field("MarroxShot", &PerfectPellixController::MarroxShot);
    b.field("NettrakShot", &PerfectPellixController::NettrakShot);
    b.field("TorvaneSwordModeFinisher", &PerfectPellixController::TorvaneSwordModeFinisher);
    b.field("VespralSwordModeFinisher", &PerfectPellixController::VespralSwordModeFinisher);
    b.field("MarroxSwordModeFinisher", &PerfectPellixController::MarroxSwordModeFinisher);
    b.field("NettrakSwordModeFinisher", &PerfectPellixController::NettrakSwordModeFinisher);
    b.field("TorvaneGunModeFinisher", &PerfectPellixController::TorvaneGunModeFinisher);
    b.field("VespralGunModeFinisher", &PerfectPellixController::VespralGunModeFinisher);
    b.field("MarroxGunModeFinisher", &PerfectPellixController::MarroxGunModeFinisher);
    b.field("NettrakGunModeFinisher", &PerfectPellixController::NettrakGunModeFinisher);
    b.field("PellixRemover", &PerfectPellixController::PellixRemover);
    b.field("Wave1", &PerfectPellixController::Wave1);
    b.field("Wave2", &PerfectPellixController::Wave2);
    b.field("Wave3", &PerfectPellixController::Wave3);
    b.field("Wave4", &PerfectPellixController::Wave4);
    b.field("Wave5", &PerfectPellixController::Wave5);
    b.field("WaveBomb", &PerfectPellixController::WaveBomb);
    b.field("VespralPellixAnim", &PerfectPellixController::VespralPellixAnim);
    b.field("VespralWingL", &PerfectPellixController::VespralWingL);
    b.field("VespralWingR", &PerfectPellixController::VespralWingR);
    b.field("VespralPellixSet", &PerfectPellixController::VespralPellixSet);
    b.field("MarroxPellixAnim", &PerfectPellixController::MarroxPellixAnim);
    b.field("MarroxPellixSet", &PerfectPellixController::MarroxPellixSet);
    b.field("NettrakPellixAnim", &PerfectPellixController::NettrakPellixAnim);
    b.field("NettrakLeg1", &PerfectPellixController::NettrakLeg1);
    b.field("NettrakLeg2", &PerfectPellixController::NettrakLeg2);
    b.field("NettrakLeg3", &PerfectPellixController::NettrakLeg3);
    b.field("NettrakLeg4", &PerfectPellixController::NettrakLeg4);
    b.field("NettrakTail", &PerfectPellixController::NettrakTail);
    b.field("NettrakPellixSet", &PerfectPellixController::NettrakPellixSet);
    b.field("VespralWave", &PerfectPellixController::VespralWave);
    b.field("MarroxWave", &PerfectPellixController::MarroxWave);
    b.field("NettrakWave", &PerfectPellixController::NettrakWave);
    b.field("VespralBomb", &PerfectPellixController::VespralBomb);
    b.field("MarroxBomb", &PerfectPellixController::MarroxBomb);
    b.field("NettrakBomb", &PerfectPellixController::NettrakBomb);
    b.field("Set", &PerfectPellixController::Set);
    b.field("VespralFlySound", &PerfectPellixController::VespralFlySound);
    b.field("IsVespralPellixSet", &PerfectPellixController::IsVespralPellixSet);
    b.field("IsMarroxPellixSet", &PerfectPellixController::IsMarroxPellixSet);
    b.field("IsNettrakPellixSet", &PerfectPellixController::IsNettrakPellixSet);
    b.field("VespralPellixSetImg", &PerfectPellixController::VespralPellixSetImg);
    b.field("MarroxPellixSetImg", &PerfectPellixController::MarroxPellixSetImg);
    b.field("NettrakPellixSetImg", &PerfectPellixController::NettrakPellixSetImg);
    b.field("VespralPellixSetSprite", &PerfectPellixController::VespralPellixSetSprite);
    b.field("MarroxPellixSetSprite", &PerfectPellixController::MarroxPellixSetSprite);
    b.field("NettrakPellixSetSprite", &PerfectPellixController::NettrakPellixSetSprite);
    b.field("VespralPellixRemoveSprite", &PerfectPellixController::VespralPellixRemoveSprite);
    b.field("MarroxPellixRemoveSprite", &PerfectPellixController::MarroxPellixRemoveSprite);
    b.field("NettrakPellixRemoveSprite", &PerfectPellixController::NettrakPellixRemoveSprite);
    b.operation("SwipMode", &PerfectPellixController::SwipMode);
    b.operation("VespralPellixSetUp", &PerfectPellixController::VespralPellixSetUp);
    b.operation("MarroxPellixSetUp", &PerfectPellixController::MarroxPellixSetUp);
    b.operation("NettrakPellixSetUp", &PerfectPellixController::NettrakPellixSetUp);
    b.operation("VespralPellixRemove", &PerfectPellixController::VespralPellixRemove);
    b.operation("MarroxPellixRemove", &PerfectPellixController::MarroxPellixRemove);
    b.operation("NettrakPellixRemove", &PerfectPellixController::NettrakPellixRemove);
    b.operation("TorvanePower", &PerfectPellixController::TorvanePower);
    b.operation("VespralPower", &PerfectPellixController::VespralPower);
    b.operation("MarroxPower", &PerfectPellixController::MarroxPower);
    b.operation("NettrakPower", &PerfectPellixController::NettrakPower);
    b.operation("Active", &PerfectPellixController::Active);
    b.operation("ShotFinisher", &PerfectPellixController::ShotFinisher);
}
TS_REGISTER_COMPONENT(PerfectPellixController)

// The control's picture shows the mode that the next press switches to. With neither
// mode set (the start) the press selects gun mode.
void PerfectPellixController::SwipMode() {
    // IsGun alone decides the direction. From both flags false, the first press gives IsGun true,
    // the second IsBlade true, the third IsGun true again, so after the first press exactly one of
    // them is set.
    if (IsGun) {
        HyperPellixTopWing->play("Perfect Pellix Top Wing Open");
        HyperPellixUnderWing->play("Perfect Pellix Under Wing Open");
        HyperPellixHandle->play("Perfect Pellix Handle Blade Mode");
        PerfectPellixPosition->play("Perfect Pellix Blade Mode Position");
        SwipModeImg->set_sprite(&*GunModeSprite);
        Set->play();
        // The sequence waits on its own while the rest of this press, flags included, completes at
        // once.
        start_sequence("SwordModeSound", SwordModeSound());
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
    // Has to follow the flag changes, because SoundChange reads IsGun to pick the source. Called
    // before them it would load the clip into the source of the mode being left.
    SoundChange();
}

ts::Sequence PerfectPellixController::GunModeSound() {
    // The mode is not tested again after the wait, so switching back within the quarter second
    // does not silence this voice.
    co_await ts::wait_seconds(0.25);
    GunMode->play();
}

ts::Sequence PerfectPellixController::SwordModeSound() {
    // The same delay as the gun voice, so two quick presses are announced in the order they were
    // made.
    co_await ts::wait_seconds(0.25);
    BladeMode->play();
}

// Only the current mode's source gets a clip; the other keeps the one it was last given.
// The scorpion brings no clip of its own here: with only it attached the Torvane clips
// stay.
void PerfectPellixController::SoundChange() {
    // Without a mode IsGun is false, so the blade source is the one that gets the clip. Binding a
    // reference makes set_clip act on the component's own source.
    ts::SoundSource& source = IsGun ? *GunShot : *BladeSlash;
    ts::Clip* clip = nullptr;
    // The order of the tests is a ranking. In gun mode with Vespral and Marrox both attached,
    // GunShot gets VespralShot; removing Vespral gives MarroxShot, and removing Marrox as well
    // gives TorvaneShot.
    if (IsVespralPellix)
        clip = IsGun ? &*VespralShot : &*VespralHit;
    else if (IsMarroxPellix)
        clip = IsGun ? &*MarroxShot : &*MarroxHit;
    else
        clip = IsGun ? &*TorvaneShot : &*TorvaneHit;
    // This only loads the clip. Active plays the source later, so any change of mode or gadget
    // must have come through here before the next trigger press.
    source.set_clip(clip);
}

void PerfectPellixController::VespralPellixSetUp() {
    // Two flags describe one gadget. IsVespralPellixSet says what the next press of this control
    // does, while IsVespralPellix says whether the gadget counts for clips and finishers. The
    // branch tests the first; the second is changed by the arrival and the removal.
    if (IsVespralPellixSet) {
        IsVespralPellixSet = false;
        VespralPellixRemove();
        // The picture offers the action of the next press: the set sprite after a removal, the
        // remove sprite after a summon.
        VespralPellixSetImg->set_sprite(&*VespralPellixSetSprite);
    } else {
        IsVespralPellixSet = true;
        start_sequence("VespralPellixCalling", VespralPellixCalling());
        VespralPellixSetImg->set_sprite(&*VespralPellixRemoveSprite);
    }
}

void PerfectPellixController::MarroxPellixSetUp() {
    // Works without looking at the other two controls, so attaching one gadget never detaches
    // another and all three can be on together. SoundChange then ranks them, and ShotFinisher
    // stays quiet.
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
    // The same toggle as the other two, but with no effect on the loaded clip. In blade mode with
    // Marrox attached, BladeSlash keeps MarroxHit when Nettrak arrives or leaves.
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
    // Relies on the flag having just been set; with the old value it would load the clip of the
    // previous state again.
    SoundChange();
    VespralPellixAnim->object().show();
    VespralFlySound->play();
    VespralPellixAnim->play("The Vespral Pellix Set");
    VespralWingL->play("The Vespral Wing L Fly");
    VespralWingR->play("The Vespral Wing R Fly");
    // The removal plays this flash and leaves its object shown, so it is hidden for the flight and
    // brought back at the landing.
    VespralBomb->object().hide();
    // Splits the arrival in two: the lines above run within the press, those below one second
    // later, when the flight ends.
    co_await ts::wait_seconds(1);
    VespralBomb->object().show();
    VespralFlySound->stop();
    VespralBomb->play("White Bomb");
    // The landing swaps two objects: the flying one disappears and the one mounted on the weapon
    // takes its place, both in the same step so that no gap shows between them.
    VespralPellixAnim->object().hide();
    VespralPellixSet->show();
    Set->play();
    // Shown again here because the removal hides the wave.
    VespralWave->object().show();
    VespralWave->play("Perfect Pellix Set Wave");
}

ts::Sequence PerfectPellixController::MarroxPellixCalling() {
    // The same two-part arrival as for Vespral, with no wings to start. Changes to the landing
    // steps usually belong in all three arrivals.
    IsMarroxPellix = true;
    SoundChange();
    MarroxPellixAnim->object().show();
    // One source serves all three flights, so the first landing stops it for every gadget in the
    // air. With Vespral summoned at 0 s and Marrox at 0.6 s, the sound ends at 1.0 s and Marrox
    // lands at 1.6 s.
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
    // This flag picks no clip, but ShotFinisher counts it, both for choosing the Nettrak finisher
    // and for the limit of one gadget.
    IsNettrakPellix = true;
    SoundChange();
    NettrakPellixAnim->object().show();
    VespralFlySound->play();
    NettrakPellixAnim->play("Nettrak Pellix Set");
    // Each leg and the tail has its own player, so each has to be started separately from the
    // body's flight above.
    NettrakLeg1->play("Nettrak Leg 1");
    NettrakLeg2->play("Nettrak Leg 2");
    NettrakLeg3->play("Nettrak Leg 3");
    NettrakLeg4->play("Nettrak Leg 4");
    NettrakTail->play("Nettrak Tail");
    NettrakBomb->object().hide();
    // The same one-second flight as the other gadgets; the leg, tail and body animations run
    // during it.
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
    // Takes effect at once, without a sequence. It leaves IsVespralPellixSet and the control's
    // picture alone, since VespralPellixSetUp looks after those, and a direct call of this
    // operation changes neither.
    VespralPellixSet->hide();
    VespralBomb->play("White Bomb");
    VespralWave->object().hide();
    // Cleared before SoundChange so that the choice falls to the next gadget in rank. With Marrox
    // still attached the Marrox clip is loaded, otherwise the Torvane one.
    IsVespralPellix = false;
    SoundChange();
    PellixRemover->play();
}

void PerfectPellixController::MarroxPellixRemove() {
    MarroxPellixSet->hide();
    MarroxBomb->play("White Bomb");
    MarroxWave->object().hide();
    // Clearing this changes the clip only if Vespral is absent, because Vespral outranks Marrox in
    // SoundChange.
    IsMarroxPellix = false;
    SoundChange();
    PellixRemover->play();
}

void PerfectPellixController::NettrakPellixRemove() {
    NettrakPellixSet->hide();
    NettrakBomb->play("White Bomb");
    NettrakWave->object().hide();
    // The clip stays the same, but the finisher choice changes: with Vespral also attached, this
    // brings the count from two to one and ShotFinisher sounds again.
    IsNettrakPellix = false;
    SoundChange();
    PellixRemover->play();
}

// The powers test nothing: a power counts whether or not its gadget is attached, and
// giving it again plays its voice again.

void PerfectPellixController::TorvanePower() {
    // Set before Combine starts, because Combine tests all four flags on its first line and the
    // completing press must count itself.
    IsTorvanePower = true;
    TorvanePowerSound->play();
    start_sequence("Combine", Combine());
}

void PerfectPellixController::VespralPower() {
    IsVespralPower = true;
    VespralPowerSound->play();
    // Started on every press of a power, whichever it is. Until the fourth flag is in, the
    // sequence ends immediately and changes nothing.
    start_sequence("Combine", Combine());
}

void PerfectPellixController::MarroxPower() {
    IsMarroxPower = true;
    MarroxPowerSound->play();
    // The powers may come in any order: Nettrak, Marrox, Torvane, Vespral arms the finisher just
    // as Torvane, Vespral, Marrox, Nettrak does.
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
    // Leaves before the first wait while a power is missing, so three powers out of four neither
    // arm the device nor announce anything.
    if (!(IsTorvanePower && IsVespralPower && IsMarroxPower && IsNettrakPower)) co_return;
    // Set ahead of the wait, so a trigger press during the 1.5 seconds already fires the finisher.
    // The voice still follows, as nothing is tested after the wait.
    IsFinisher = true;
    co_await ts::wait_seconds(1.5);
    AllPellixCombineSound->play();
}

// The trigger. With neither mode set it does nothing, and an armed device stays armed.
void PerfectPellixController::Active() {
    if (IsGun) {
        // The plain shot returns before the resets below, so powers collected so far survive it:
        // with Torvane and Vespral in, a shot leaves only Marrox and Nettrak to add.
        if (!IsFinisher) {
            GunShot->play();
            return;
        }
        MaximumHyperCyclone->play();
    } else if (IsBlade) {
        // IsFinisher is tied to no mode. A device armed in gun mode and switched to blade mode
        // fires the blade finisher here.
        if (!IsFinisher) {
            BladeSlash->play();
            return;
        }
        MaximumHyperTyphoon->play();
    } else {
        return;
    }
    // Reached only after a finisher has played, since the plain shots and the case without a mode
    // have returned above.
    IsFinisher = false;
    WaveCharge();
    // All four are cleared so that the next finisher needs a full set. If they stayed set, the
    // next single power press would pass the test in Combine and arm the device again.
    IsTorvanePower = false;
    IsVespralPower = false;
    IsMarroxPower = false;
    IsNettrakPower = false;
    // Comes after WaveCharge, because the first part of Charge shows the objects that WaveCharge
    // has just hidden.
    start_sequence("Charge", Charge());
}

// Switched off here and on again by Charge within the same call, so the waves start afresh.
void PerfectPellixController::WaveCharge() {
    // Needed from the second finisher on, since Charge leaves its waves shown; the bomb wave is
    // reset along with them.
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
    // All six objects are shown before the first wait, though their animations start one after
    // another later.
    Wave1->object().show();
    Wave2->object().show();
    Wave3->object().show();
    Wave4->object().show();
    Wave5->object().show();
    WaveBomb->object().show();
    // Counted from the trigger press, the waves start at 2.5, 2.85, 3.2, 3.55 and 3.9 s, the bomb
    // wave at 5.15 s and the explosion comes at 5.65 s. A change to one wait moves every later
    // step.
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
    // Active cleared IsFinisher and the powers long before this point, so powers collected during
    // the charge already count towards the next finisher.
    ORVA->WormExplosion();
}

// Silent with two or more gadgets attached; with neither mode set it takes the sword-mode
// sources. Reads no power and changes no flag.
void PerfectPellixController::ShotFinisher() {
    // Each bool adds as 0 or 1: Vespral and Nettrak attached give 1 + 0 + 1 = 2 and return, while
    // a single gadget gives 1 and goes on.
    if (IsVespralPellix + IsMarroxPellix + IsNettrakPellix >= 2) return;
    // At most one flag is true from here on, so the order of these tests does not matter, unlike
    // the ranking in SoundChange.
    if (IsVespralPellix) {
        if (IsGun) VespralGunModeFinisher->play();
        else VespralSwordModeFinisher->play();
    } else if (IsMarroxPellix) {
        if (IsGun) MarroxGunModeFinisher->play();
        else MarroxSwordModeFinisher->play();
    } else if (IsNettrakPellix) {
        // Nettrak has finishers of its own for both modes, although its attachment leaves the
        // ordinary hit and shot clips as they are.
        if (IsGun) NettrakGunModeFinisher->play();
        else NettrakSwordModeFinisher->play();
    } else {
        // With no gadget attached, the weapon falls back to the Torvane finishers, matching the
        // fallback in SoundChange.
        if (IsGun) TorvaneGunModeFinisher->play();
        else TorvaneSwordModeFinisher->play();
    }
}

// Clears the powers without firing; nothing in the gadget calls it.
void PerfectPellixController::ResetStatus() {
    IsTorvanePower = false;
    IsVespralPower = false;
    IsMarroxPower = false;
    IsNettrakPower = false;
}
