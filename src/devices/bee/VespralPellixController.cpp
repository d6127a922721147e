/*
 * Runs a transformation gadget from button presses: it arrives, transforms, casts off, then
 * charges and fires a finisher. Each operation checks and changes its flags at once, while the
 * started sequences play lights, waves and sounds over the following seconds. With the hub ORVA in
 * Vespral mode, Henshin serves twice, first to transform and then to arm the cast-off, after which
 * CastOff unlocks the finisher button. The other characters skip the separate cast-off, and
 * further Henshin presses go to the finisher. Delays in different sequences are matched to each
 * other, so changing one can put lights and buttons out of step.
 */
#include "devices/bee/VespralPellixController.h"

#include "platform/engine.h"
#include "platform/image.h"

// Lists the references and flags by member name, and the four operations that presses can call;
// the helpers and the sequences are not listed. The operations use the references without testing
// them, so those on their path must be assigned beforehand.
void VespralPellixController::bind(ts::Binder<VespralPellixController>& b) {
    TS_FIELD(b, ORVA);
    TS_FIELD(b, IsSet);
    TS_FIELD(b, IsCastOffSet);
    TS_FIELD(b, IsCastOff);
    TS_FIELD(b, IsHenshin);
    TS_FIELD(b, IsPelgrinString);
    TS_FIELD(b, IsPelgrinBeat);
    TS_FIELD(b, VespralStrapAnim);
    TS_FIELD(b, VespralPellixAnim);
    TS_FIELD(b, VespralWingL);
    TS_FIELD(b, VespralWingR);
    TS_FIELD(b, VespralWing);
    TS_FIELD(b, VespralJoint1);
    TS_FIELD(b, VespralJoint2);
    TS_FIELD(b, VespralString);
    TS_FIELD(b, CastOffButton);
    TS_FIELD(b, PelgrinStringButton);
    TS_FIELD(b, Flying);
    TS_FIELD(b, Give);
    TS_FIELD(b, Set);
    TS_FIELD(b, VespralHenshin);
    TS_FIELD(b, VespralCastOffStart);
    TS_FIELD(b, VespralCastOffLoop);
    TS_FIELD(b, VespralCastOff);
    TS_FIELD(b, VespralPelgrinString);
    TS_FIELD(b, PelgrinBeat);
    TS_FIELD(b, VespralPelgrinStringChargeLoop);
    TS_FIELD(b, TorvanicFlyingLED);
    TS_FIELD(b, VespralPellixFlying);
    TS_FIELD(b, VespralPellixMainAnim);
    TS_FIELD(b, VespralPellixEyesLight);
    TS_FIELD(b, VespralPellixButtonLight);
    TS_FIELD(b, VespralPellixEyesLight2);
    TS_FIELD(b, VespralPellixButtonLight2);
    TS_FIELD(b, VespralPellixStrapLight);
    TS_FIELD(b, TorvanicPellixEyesLight);
    TS_FIELD(b, TorvanicPellixButtonLight);
    TS_FIELD(b, TorvanicPellixEyesLight2);
    TS_FIELD(b, TorvanicPellixButtonLight2);
    TS_FIELD(b, VespralWaveHenshin);
    TS_FIELD(b, MaskFormWave);
    TS_FIELD(b, CastOffWave1);
    TS_FIELD(b, CastOffWave2);
    TS_FIELD(b, PelgrinFormWave);
    TS_FIELD(b, CastOffLightingHeader);
    TS_FIELD(b, FrontLighting);
    TS_FIELD(b, BackLighting);
    TS_FIELD(b, FirstLighting);
    TS_FIELD(b, SubLighting);
    TS_FIELD(b, FirstLightingPoint);
    TS_FIELD(b, MaximumPelgrinPowerButton);
    TS_OPERATION(b, SetHenshin);
    TS_OPERATION(b, Henshin);
    TS_OPERATION(b, CastOff);
    TS_OPERATION(b, PelgrinString);
}
TS_REGISTER_COMPONENT(VespralPellixController)

void VespralPellixController::SetHenshin() {
    // No method here clears IsSet, so the arrival plays once and later presses do nothing.
    if (IsSet) return;
    if (ORVA->Vespral) {
        Flying->play();
        VespralPellixAnim->object().show();
        VespralPellixAnim->play("The Vespral Pellix Fly Move");
        VespralWingL->play("The Vespral Wing L Fly");
        VespralWingR->play("The Vespral Wing R Fly");
        // Vespral arrives with separate wing animations and a 4 s hold; the other characters have
        // one arrival animation and 3 s.
        start_sequence("VespralPellixHold", VespralPellixHold());
    } else if (ORVA->Brontal || ORVA->Lumeth || ORVA->Dunmere) {
        Flying->play();
        VespralPellixAnim->object().show();
        VespralPellixAnim->play("Torvanic Pellix Set");
        start_sequence("VespralPellixHold", VespralPellixHold());
    }
    // Also with no character at all: the gadget then counts as summoned without flying in.
    IsSet = true;
}

// In Vespral mode the presses go in order: ignored until the gadget is set, then transform, then
// cast-off standby, then ignored. For the other characters the first accepted press transforms and
// each later one charges or fires the finisher.
void VespralPellixController::Henshin() {
    if (ORVA->Vespral) {
        if (IsHenshin && IsCastOffSet) return;
        if (IsHenshin) {
            // Cast-off standby.
            VespralStrapAnim->play("The Vespral Cast Off Mova Start");
            VespralWing->play("The Vespral Cast Off Start");
            // Set at once, which already satisfies the guard in CastOff. The wait for the light
            // show is kept by CastOffButton, which CastOffLight enables at its end.
            IsCastOffSet = true;
            VespralCastOffStart->play();
            ORVA->LoopHeader->show();
            start_sequence("CastOffLight", CastOffLight());
            start_sequence("VespralCastOffStartLEDLgihtt", VespralCastOffStartLEDLgihtt());
            // The wing is both the animated part and the control, so it stops taking presses and
            // touches once the standby has begun.
            VespralWing->object().get_component<ts::Button>().set_enabled(false);
            VespralWing->object().get_component<ts::Image>().set_catches_touches(false);
            // The loop sound starts 7 s from here, about half a second before CastOffLight enables
            // the cast-off button at 7.55 s.
            start_sequence("CastOffLoop", CastOffLoop());
            return;
        }
        if (!IsSet) return;
        HenshinBlock();
        ORVA->WormPanel->show();
        return;
    }

    // This test must come before the next one, which returns for any transformed gadget and would
    // swallow the finisher presses.
    if (IsHenshin && IsCastOff) {
        PelgrinString();
        return;
    }
    if (IsHenshin || !IsSet) return;
    // The Torvanic gadget transforms straight into its cast-off form.
    IsCastOff = true;
    HenshinBlock();
    ORVA->WormPanel->show();
    ORVA->ClockUpButton->object().show();
    ORVA->LoopHeader->hide();
    if (ORVA->Dunmere) MaximumPelgrinPowerButton->show();
}

// The part of the transformation shared by both modes. The callers have already checked IsSet and
// IsHenshin, so it has no guard of its own.
void VespralPellixController::HenshinBlock() {
    IsHenshin = true;
    VespralPellixMainAnim->play("The Vespral Pellix Henshin");
    Set->play();
    VespralHenshin->play();
    // For a known character this sequence waits before it touches the wave, so the wave shown just
    // below stays until the sequence hides it.
    start_sequence("VespralHenshinLEDLgihtt", VespralHenshinLEDLgihtt());
    VespralWaveHenshin->object().show();
    VespralWaveHenshin->play("Henshin Wave 8 Time");
    // The 8 s equal the Vespral LED sequence: 0.3 + 0.3 + 0.3 + 7.1.
    start_sequence("VespralLEDStay", VespralLEDStay(8));
}

// Changes no flag: called again (the control is disabled by then), it repeats its effects.
void VespralPellixController::CastOff() {
    // Needs the standby from a second Vespral Henshin press. IsCastOffSet is not set in the other
    // modes, so there this method does nothing.
    if (!IsHenshin || !IsCastOffSet) return;
    VespralCastOff->play();
    CastOffButton->set_enabled(false);
    // The finisher button takes over from the cast-off button here. It needs both calls: one
    // enables the control, the other lets its image catch touches.
    PelgrinStringButton->set_enabled(true);
    PelgrinStringButton->image().set_catches_touches(true);
    start_sequence("CreatString", CreatString());
    start_sequence("PelgrinFormWaveLight", PelgrinFormWaveLight());
    VespralWing->play("The Vespral Cast Off Start");
    VespralPellixMainAnim->play("The Vespral Cast Off Rotate");
    VespralJoint1->play("The Vespral Cast Off 1");
    VespralJoint2->play("The Vespral Cast Off 2");
    CastOffLightingHeader->show();
    FrontLighting->object().show();
    BackLighting->object().show();
    FrontLighting->play("The Vespral Front Lightning Active");
    BackLighting->play("The Vespral Cast Off Back Lightning Active");
    FirstLighting->show();
    SubLighting->show();
    ORVA->ClockUpButton->object().show();
    ORVA->LoopHeader->hide();
    VespralStrapAnim->play("The Vespral Cast Off Move Complete");
    // Clears the lightning shown above after 3 s, in a sequence of its own so that the waves and
    // LEDs keep their own timing.
    start_sequence("ResetLight", ResetLight(3));
    // 4.6 s is when PelgrinFormWaveLight plays its last wave (1.6 + 1.4 + 1.6), so the LEDs leave
    // their standby look at that moment.
    start_sequence("VespralLEDStay", VespralLEDStay(4.6f));
}

// No guard of its own: in Vespral mode the finisher button stays disabled until the
// cast-off; in Torvanic mode only Henshin calls it, after the transformation.
void VespralPellixController::PelgrinString() {
    Set->play();
    if (ORVA->Vespral) {
        // The flag makes the button a two-step control: false means this press charges, true means
        // it fires and clears the flag for the next round.
        if (IsPelgrinString) {
            VespralString->play("The Vespral String Give");
            // Takes both LEDs out of the standby blinking that ChargeTail started.
            VespralPellixEyesLight2->play("Default");
            VespralPellixButtonLight2->play("Default");
            CastOffLightingHeader->hide();
            ORVA->LoopHeader->hide();
            IsPelgrinString = false;
            FinisherLands();
            return;
        }
        VespralPelgrinString->play();
        VespralString->play("The Vespral String");
        IsPelgrinString = true;
        ChargeTail();
        return;
    }

    // The same two steps for the other characters, with a flag of their own.
    if (IsPelgrinBeat) {
        VespralPellixMainAnim->play("The Vespral Set Rotate");
        FinisherLands();
        CastOffLightingHeader->hide();
        ORVA->LoopHeader->hide();
        // The LEDs can be hidden here because the next charge shows them again through
        // VespralCastOffStartLEDLgihtt.
        TorvanicPellixEyesLight2->object().hide();
        TorvanicPellixButtonLight2->object().hide();
        IsPelgrinBeat = false;
        return;
    }
    PelgrinBeat->play();
    VespralPellixMainAnim->play("The Vespral Cast Off Rotate");
    IsPelgrinBeat = true;
    ChargeTail();
}

// IsClockUp is read at the firing press. During clock-up the kill is counted and the hub's ClockUp
// is called directly; otherwise the hub's explosion is started through a sequence.
void VespralPellixController::FinisherLands() {
    if (ORVA->IsClockUp) {
        ORVA->KillCountAdd();
        ORVA->ClockUp();
    } else {
        start_sequence("WormExplosion", WormExplosion());
    }
}

// The sequences it starts run on even when the next press fires first.
void VespralPellixController::ChargeTail() {
    ORVA->LoopHeader->show();
    // Counted from the charging press, the lightning appears at 0.25 s, the charge sound starts at
    // 1 s and the front and back lightning go out at 1.25 s.
    start_sequence("PelgrinStringLoop", PelgrinStringLoop());
    start_sequence("PelgrinStringLight", PelgrinStringLight());
    start_sequence("VespralCastOffStartLEDLgihtt", VespralCastOffStartLEDLgihtt());
}

// The sequences read no flag of the gadget; where they branch, they read the hub's
// character flags at the step that branches.

ts::Sequence VespralPellixController::VespralPellixHold() {
    // The hold has to match the arrival animation chosen in SetHenshin. When it ends, the flying
    // sound and the flying parts give way to the wing.
    if (ORVA->Vespral)
        co_await ts::wait_seconds(4);
    else
        co_await ts::wait_seconds(3);
    Flying->stop();
    Give->play();
    TorvanicFlyingLED->hide();
    VespralPellixFlying->hide();
    // The wing also carries the button that Henshin later disables, so that control appears only
    // after the arrival.
    VespralWing->object().show();
}

// Lights the parts one after another: strap at 0.3 s, eyes at 0.6 s, button at 0.9 s. At 8.0 s the
// steady LEDs replace the ones that lit up.
ts::Sequence VespralPellixController::VespralHenshinLEDLgihtt() {
    if (ORVA->Vespral) {
        co_await ts::wait_seconds(0.3);
        VespralPellixStrapLight->play("The Vespral Henshin Light");
        co_await ts::wait_seconds(0.3);
        VespralPellixEyesLight->play("The Vespral Henshin Light");
        co_await ts::wait_seconds(0.3);
        VespralPellixButtonLight->play("The Vespral Henshin Light");
        co_await ts::wait_seconds(7.1);
        // The second pair is shown before the first is hidden, with no wait in between, so the
        // gadget does not go dark during the swap.
        VespralPellixEyesLight2->object().show();
        VespralPellixButtonLight2->object().show();
        VespralPellixButtonLight2->play("Pellix LED Active");
        VespralPellixEyesLight2->play("Pellix LED Active");
        VespralPellixEyesLight->object().hide();
        VespralPellixButtonLight->object().hide();
    }
    // With no character at all this runs inside the transformation, before it shows the
    // wave, so the wave stays shown.
    if (!(ORVA->Dunmere || ORVA->Brontal || ORVA->Lumeth)) {
        VespralWaveHenshin->object().hide();
        MaskFormWave->play("Henshin Wave");
        co_return;
    }
    // The other characters have no strap light, so their steps fall at 0.3 s and 0.6 s and the
    // swap at 7.7 s, 0.3 s earlier than for Vespral.
    co_await ts::wait_seconds(0.3);
    TorvanicPellixEyesLight->play("The Vespral Henshin Light");
    co_await ts::wait_seconds(0.3);
    TorvanicPellixButtonLight->play("The Vespral Henshin Light");
    co_await ts::wait_seconds(7.1);
    TorvanicPellixEyesLight2->object().show();
    TorvanicPellixButtonLight2->object().show();
    TorvanicPellixButtonLight2->play("Pellix LED Active");
    TorvanicPellixEyesLight2->play("Pellix LED Active");
    TorvanicPellixEyesLight->object().hide();
    TorvanicPellixButtonLight->object().hide();
    // The long wave ends with the LED swap and the closing wave follows at once.
    VespralWaveHenshin->object().hide();
    MaskFormWave->play("Henshin Wave");
}

// Shows nothing: in Torvanic mode it plays on Vespral LEDs that stay hidden.
ts::Sequence VespralPellixController::VespralLEDStay(float delay) {
    co_await ts::wait_seconds(delay);
    VespralPellixButtonLight2->play("Pellix LED Active");
    VespralPellixEyesLight2->play("Pellix LED Active");
    if (ORVA->Vespral) VespralPellixStrapLight->play("Pellix LED Active");
}

// Flashes the lightning for three spells of 2 s with 0.1 s of dark between them, then for 1 s
// more. With the first 0.25 s this adds up to 7.55 s.
ts::Sequence VespralPellixController::CastOffLight() {
    co_await ts::wait_seconds(0.25);
    CastOffLightingHeader->show();
    // Played, not shown: the front and back lightning appear only at the cast-off.
    FrontLighting->play("The Vespral Front Lightning Active");
    BackLighting->play("The Vespral Back Lightning Active");
    FirstLighting->show();
    SubLighting->show();
    co_await ts::wait_seconds(2);
    FrontLighting->object().hide();
    BackLighting->object().hide();
    FirstLighting->hide();
    SubLighting->hide();
    co_await ts::wait_seconds(0.1);
    FirstLighting->show();
    SubLighting->show();
    co_await ts::wait_seconds(2);
    FirstLighting->hide();
    SubLighting->hide();
    co_await ts::wait_seconds(0.1);
    FirstLighting->show();
    SubLighting->show();
    co_await ts::wait_seconds(2);
    FirstLighting->hide();
    SubLighting->hide();
    co_await ts::wait_seconds(0.1);
    FirstLighting->show();
    SubLighting->show();
    co_await ts::wait_seconds(1);
    // SubLighting stays for the reset on the next pass.
    FirstLighting->hide();
    CastOffLightingHeader->hide();
    // Only now can the cast-off be pressed. Shortening the flashes above also brings this moment
    // forward, while the loop sound in CastOffLoop keeps its own 7 s.
    CastOffButton->set_enabled(true);
    start_sequence("ResetLight", ResetLight(0));
}

ts::Sequence VespralPellixController::VespralCastOffStartLEDLgihtt() {
    // Kept in a local so that both halves, before and after the wait, act on the same set of LEDs
    // even if the hub's character changes in between.
    const bool vespral = ORVA->Vespral;
    if (vespral) {
        VespralPellixEyesLight2->play("The Vespral Light Standby Cast Off");
    } else {
        // These LEDs may have been hidden by the last finisher, so each charge shows them again
        // before playing on them.
        TorvanicPellixEyesLight2->object().show();
        TorvanicPellixButtonLight2->object().show();
        TorvanicPellixEyesLight2->play("The Vespral Light Standby Cast Off");
    }
    co_await ts::wait_seconds(0.1);
    // Only the Vespral button LED has a green standby state.
    if (vespral)
        VespralPellixButtonLight2->play("The Vespral Green Light Standby Cast Off");
    else
        TorvanicPellixButtonLight2->play("The Vespral Light Standby Cast Off");
}

ts::Sequence VespralPellixController::CastOffLoop() {
    co_await ts::wait_seconds(7);
    VespralCastOffLoop->play();
}

ts::Sequence VespralPellixController::CreatString() {
    // The string stays hidden for the first second of the cast-off movement. PelgrinString later
    // plays its charge and release on this same object.
    co_await ts::wait_seconds(1);
    VespralString->object().show();
}

// The waves fall at 1.6 s, 3.0 s and 4.6 s after the cast-off; the button LED stays in green
// standby until VespralLEDStay replaces it at the last one.
ts::Sequence VespralPellixController::PelgrinFormWaveLight() {
    VespralPellixButtonLight2->play("The Vespral Green Light Standby Cast Off");
    co_await ts::wait_seconds(1.6);
    CastOffWave1->play("Cast Off Wave");
    co_await ts::wait_seconds(1.4);
    CastOffWave2->play("Cast Off Wave");
    co_await ts::wait_seconds(1.6);
    PelgrinFormWave->play("Henshin Wave");
}

// Hides all five lightning parts, whichever are showing. CastOff passes 3 to let its lightning
// play out; CastOffLight passes 0 to clear what its last flash left.
ts::Sequence VespralPellixController::ResetLight(float delay) {
    co_await ts::wait_seconds(delay);
    CastOffLightingHeader->hide();
    FrontLighting->object().hide();
    BackLighting->object().hide();
    FirstLighting->hide();
    SubLighting->hide();
}

// A fire within 0.25 s of the charge comes before this shows the header: it stays shown.
ts::Sequence VespralPellixController::PelgrinStringLight() {
    co_await ts::wait_seconds(0.25);
    CastOffLightingHeader->show();
    FrontLighting->object().show();
    FrontLighting->play("The Vespral Front Lightning Active");
    BackLighting->object().show();
    if (ORVA->Vespral)
        BackLighting->play("The Vespral Pelgrin String Lightning Active");
    else
        BackLighting->play("Pelgrin Beat Lightning Active");
    FirstLighting->show();
    SubLighting->show();
    co_await ts::wait_seconds(1);
    // Only the front and back lightning end by themselves. The header, first and sub lighting stay
    // on while the finisher is charged, and the firing press hides the header.
    FrontLighting->object().hide();
    BackLighting->object().hide();
}

ts::Sequence VespralPellixController::PelgrinStringLoop() {
    // Waits out the opening second of the charge before the loop sound starts. This sequence does
    // not check whether the finisher has been fired meanwhile.
    co_await ts::wait_seconds(1);
    VespralPelgrinStringChargeLoop->play();
}

ts::Sequence VespralPellixController::WormExplosion() {
    co_await ts::wait_seconds(0);
    // The explosion itself belongs to the hub; FinisherLands takes this path only outside
    // clock-up.
    ORVA->WormExplosion();
}
