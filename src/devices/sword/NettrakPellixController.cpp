/*
 * Runs a sword gadget through a fixed progression: walking, set on the handle, changed, cast off,
 * and then repeated charge-and-slash finishers. Flags hold the stage reached, and the tail and
 * handle presses read them to decide what they mean: the tail begins the cast-off or cocks and
 * charges a slash, the handle completes the cast-off or releases the slash. During the hub's
 * clock-up the handle also reports kills, and a charged slash works differently. Lights, LEDs and
 * delayed sounds run as timed sequences, and buttons are disabled where the next press has to wait
 * for one of them.
 */
#include "devices/sword/NettrakPellixController.h"

#include "platform/engine.h"
#include "platform/image.h"

void NettrakPellixController::bind(ts::Binder<NettrakPellixController>& b) {
    TS_FIELD(b, ORVA);
    TS_FIELD(b, NettrakPellixButton);
    TS_FIELD(b, NettrakPellixTailButton);
    TS_FIELD(b, NettrakFendraHandle);
    TS_FIELD(b, NettrakFendraHandleDummy);
    TS_FIELD(b, IsTailSet);
    TS_FIELD(b, IsSet);
    TS_FIELD(b, IsHenshin);
    TS_FIELD(b, IsCassOff);
    TS_FIELD(b, IsFinisher);
    TS_FIELD(b, IsSlash);
    TS_FIELD(b, IsPelgrinSlash);
    TS_FIELD(b, IsReadyAttack);
    TS_FIELD(b, IsFinisherSlash);
    TS_FIELD(b, NettrakLeg1);
    TS_FIELD(b, NettrakLeg2);
    TS_FIELD(b, NettrakLeg3);
    TS_FIELD(b, NettrakLeg4);
    TS_FIELD(b, NettrakTail);
    TS_FIELD(b, NettrakPellix);
    TS_FIELD(b, NettrakFendra);
    TS_FIELD(b, NettrakStandy);
    TS_FIELD(b, NettrakHenshin);
    TS_FIELD(b, NettrakCassOffStart);
    TS_FIELD(b, NettrakCassOffLoop);
    TS_FIELD(b, NettrakCassOff);
    TS_FIELD(b, NettrakFinisherLoop);
    TS_FIELD(b, NettrakFinisherSlash);
    TS_FIELD(b, NettrakPellixEyesLEDAnim);
    TS_FIELD(b, NettrakPellixTailLEDAnim);
    TS_FIELD(b, NettrakFendraHandleLEDAnim);
    TS_FIELD(b, NettrakFinisherSlashWithClockUp);
    TS_FIELD(b, NettrakSlash);
    TS_FIELD(b, Set);
    TS_FIELD(b, WalkingEffect);
    TS_FIELD(b, PelgrinSlashUI);
    TS_FIELD(b, CastOffLightingHeader);
    TS_FIELD(b, BladeLighting);
    TS_FIELD(b, BladeLightingBack);
    TS_FIELD(b, FirstLighting);
    TS_FIELD(b, SubLighting);
    TS_FIELD(b, FirstLightingPoint);
    TS_FIELD(b, MaskFormWave);
    TS_FIELD(b, PelgrinFormWave);
    TS_FIELD(b, CastOffWave);
    TS_OPERATION(b, NettrakSelecter);
    TS_OPERATION(b, NettrakStandby);
    TS_OPERATION(b, NettrakTailSelecter);
    TS_OPERATION(b, NettrakHandle);
    TS_OPERATION(b, Henshin);
    TS_OPERATION(b, NettrakTailActive);
    TS_OPERATION(b, ResetLight);
    TS_OPERATION(b, NettrakLEDActive);
    TS_OPERATION(b, NettrakLEDCharge);
}
TS_REGISTER_COMPONENT(NettrakPellixController)

void NettrakPellixController::NettrakSelecter() {
    NettrakLeg1->play("Nettrak Leg 1");
    NettrakLeg2->play("Nettrak Leg 2");
    NettrakLeg3->play("Nettrak Leg 3");
    NettrakLeg4->play("Nettrak Leg 4");
    NettrakTail->play("Nettrak Tail");
    // The tail button stays off until Henshin turns it on; NettrakTailActive also tests IsHenshin,
    // for calls that come another way.
    NettrakPellixTailButton->set_enabled(false);
}

void NettrakPellixController::NettrakStandby() {
    // IsSet becomes true at the start of the set-up, not at its end. What keeps a second press
    // from changing too early is the button, which the set-up disables for 4 seconds.
    if (IsSet) {
        Henshin();
        return;
    }
    start_sequence("NettrakPellixAndFendraSet", NettrakPellixAndFendraSet());
}

// Reached only through NettrakStandby once the gadget is set; it tests no flag.
void NettrakPellixController::Henshin() {
    NettrakPellix->play("Nettrak Pellix Henshin");
    NettrakHenshin->play();
    Set->play();
    NettrakLEDActive();
    NettrakPellixButton->set_enabled(false);
    start_sequence("SwitchNettrakHandle", SwitchNettrakHandle());
    NettrakPellixButton->image().set_catches_touches(false);
    NettrakPellixTailButton->set_enabled(true);
    // The tail is left cocked, so the first tail press begins the cast-off.
    IsHenshin = true;
    IsTailSet = true;
    IsReadyAttack = true;
    ORVA->WormPanel->show();
    start_sequence("NettrakLEDStay", NettrakLEDStay(8));
    start_sequence("MaskFormWaveLight", MaskFormWaveLight(8));
}

void NettrakPellixController::NettrakTailSelecter() {
    ResetLight();
    // Pulling the tail does not uncock it; only the handle clears IsTailSet, on completing the
    // cast-off or releasing the finisher. Further pulls in between reach NettrakTailActive, where
    // IsCassOff and IsSlash keep the same step from running twice.
    if (IsTailSet) {
        NettrakTailActive();
        NettrakTail->play("Nettrak Tail Active");
    } else {
        IsTailSet = true;
        Set->play();
        start_sequence("NettrakLEDReset", NettrakLEDReset(0));
        NettrakTail->play("Nettrak Tail Set");
        IsSlash = false;
    }
}

void NettrakPellixController::NettrakTailActive() {
    if (!IsHenshin) return;
    if (!IsCassOff) {
        NettrakCassOffStart->play();
        // The handle stays off until CastOffLight ends at 4.55 seconds. The loop sound starts at
        // 4.5, so the handle press that stops it comes after it has begun.
        NettrakFendraHandle->set_enabled(false);
        NettrakLEDCharge();
        IsCassOff = true;
        IsReadyAttack = false;
        ORVA->LoopHeader->show();
        start_sequence("CastOffLight", CastOffLight());
        start_sequence("CastOffLoop", CastOffLoop());
    }
    // IsFinisher comes only from a handle press, so the press that begins the cast-off
    // never charges the slash as well.
    if (IsFinisher && !IsSlash) {
        NettrakFinisherLoop->play();
        start_sequence("PelgrinSlashLight", PelgrinSlashLight());
        NettrakLEDCharge();
        IsSlash = true;
        IsPelgrinSlash = true;
    }
}

// Three steps, each tested on every press: the plain slash, the cast-off completion
// with the finisher, and the kill and slash of clock-up.
void NettrakPellixController::NettrakHandle() {
    // Tested before the block below changes the flags. The press that completes the cast-off finds
    // IsReadyAttack still false, and the one that releases the finisher finds IsSlash still true,
    // so neither adds the plain slash sound.
    if (IsReadyAttack && !IsSlash) NettrakSlash->play();

    if (IsHenshin && IsCassOff) {
        if (!IsFinisher) {
            NettrakCassOffLoop->stop();
            NettrakCassOff->play();
            IsFinisher = true;
            IsReadyAttack = true;
            // Uncocks the tail, so the first finisher takes two tail presses, one to cock and one
            // to charge, and then the handle.
            IsTailSet = false;
            ORVA->ClockUpButton->object().show();
            ORVA->LoopHeader->hide();
            CastOffWave->play("Cast Off Wave");
            // The reset also hides SubLighting, which the cast-off lights leave shown. Four
            // seconds later the LEDs go steady and the wave plays with them.
            start_sequence("NettrakLEDReset", NettrakLEDReset(0));
            start_sequence("NettrakLEDStay", NettrakLEDStay(4));
            start_sequence("PelgrinFormWaveLight", PelgrinFormWaveLight(4));
        }
        // On the press that completes the cast-off IsFinisher is already true here, but IsSlash is
        // still false because charging needs IsFinisher first. The finisher thus takes a later
        // press. In clock-up this branch is skipped and the charge goes to the one below.
        if (IsHenshin && IsCassOff && IsFinisher && IsSlash && !ORVA->IsClockUp && IsPelgrinSlash) {
            // The finisher uses up the charge: the tail must be cocked and pulled again.
            IsSlash = false;
            IsPelgrinSlash = false;
            ResetLight();
            NettrakFinisherLoop->stop();
            NettrakFinisherSlash->play();
            FirstLighting->show();
            SubLighting->show();
            start_sequence("WormExplosion", WormExplosion());
            IsTailSet = false;
        }
    }

    // Stands outside the cast-off test: during clock-up every handle press calls KillCountAdd,
    // whatever stage the gadget is in.
    if (ORVA->IsClockUp) {
        ORVA->KillCountAdd();
        // The clock-up slash keeps its charge: every further press repeats it. The count
        // is forced to 1 without refreshing the display; the hub explodes it at clock-over.
        if (IsSlash) {
            ResetLight();
            FirstLighting->show();
            SubLighting->show();
            NettrakFinisherSlashWithClockUp->play();
            NettrakFinisherLoop->stop();
            ORVA->KillCount = 1;
            PelgrinSlashUI->show();
            ORVA->KillCountPanel->hide();
            IsFinisherSlash = true;
        }
    }
}

void NettrakPellixController::NettrakLEDActive() {
    NettrakPellixEyesLEDAnim->play("LED Start Nettrak Pellix Eye Active");
    NettrakPellixTailLEDAnim->play("LED Start Nettrak Pellix Tail Active");
    NettrakFendraHandleLEDAnim->play("LED Start Nettrak Handle Active");
}

void NettrakPellixController::NettrakLEDCharge() {
    NettrakPellixEyesLEDAnim->play("LED Start Nettrak Pellix Eye Active");
    NettrakPellixTailLEDAnim->play("LED Start Nettrak Pellix Tail Active");
    NettrakFendraHandleLEDAnim->play("LED Start Nettrak Handle Charge");
}

// The blade lightning is switched on and off again within the call: it ends hidden.
void NettrakPellixController::ResetLight() {
    // Leaves FirstLighting and SubLighting alone; those are hidden by NettrakLEDReset, so clearing
    // all the lights takes both methods.
    CastOffLightingHeader->hide();
    BladeLighting->object().show();
    BladeLightingBack->object().show();
    BladeLighting->object().hide();
    BladeLightingBack->object().hide();
}

// The timed sequences read no flag (the set-up sets IsSet): their effects land in
// whatever state the gadget has reached by then.

ts::Sequence NettrakPellixController::NettrakLEDStay(float delay) {
    co_await ts::wait_seconds(delay);
    NettrakPellixEyesLEDAnim->play("Pellix LED Active");
    NettrakPellixTailLEDAnim->play("Pellix LED Active");
    NettrakFendraHandleLEDAnim->play("Pellix LED Active");
}

ts::Sequence NettrakPellixController::NettrakLEDReset(float delay) {
    co_await ts::wait_seconds(delay);
    NettrakPellixEyesLEDAnim->play("Default");
    NettrakPellixTailLEDAnim->play("Default");
    NettrakFendraHandleLEDAnim->play("Default");
    FirstLighting->hide();
    SubLighting->hide();
}

ts::Sequence NettrakPellixController::NettrakPellixAndFendraSet() {
    IsSet = true;
    NettrakFendra->object().show();
    NettrakPellix->play("Nettrak Pellix Standby");
    NettrakFendra->play("Nettrak Fendra Standby");
    NettrakStandy->play();
    NettrakPellixButton->set_enabled(false);
    // The button comes back 3.8 + 0.2 = 4 seconds after the press, once the walk has been stopped
    // and the tail stands in its set pose, the state Henshin records in IsTailSet.
    co_await ts::wait_seconds(3.8);
    WalkingEffect->hide();
    NettrakLeg1->play("Default");
    NettrakLeg2->play("Default");
    NettrakLeg3->play("Default");
    NettrakLeg4->play("Default");
    NettrakTail->play("Nettrak Tail Set");
    co_await ts::wait_seconds(0.2);
    NettrakPellixButton->set_enabled(true);
}

ts::Sequence NettrakPellixController::MaskFormWaveLight(float delay) {
    // Henshin passes 8 both here and to NettrakLEDStay, so the wave and the steady LEDs arrive
    // together; change both if one moves.
    co_await ts::wait_seconds(delay);
    MaskFormWave->play("Henshin Wave");
}

ts::Sequence NettrakPellixController::PelgrinFormWaveLight(float delay) {
    co_await ts::wait_seconds(delay);
    PelgrinFormWave->play("Henshin Wave");
}

ts::Sequence NettrakPellixController::SwitchNettrakHandle() {
    co_await ts::wait_seconds(1);
    NettrakFendraHandle->object().show();
    NettrakFendraHandleDummy->hide();
}

ts::Sequence NettrakPellixController::CastOffLoop() {
    co_await ts::wait_seconds(4.5);
    NettrakCassOffLoop->play();
}

// Lights one flash and leaves hiding it to the caller. CastOffLight uses it for four flashes.
void NettrakPellixController::CastOffFlashOn() {
    FirstLighting->show();
    SubLighting->show();
    FirstLightingPoint->play("Cast Off Lightning Active");
}

// The blade states play without their objects being shown, and the end leaves
// SubLighting shown. The handle is enabled at the end whatever happened since.
ts::Sequence NettrakPellixController::CastOffLight() {
    // Counted from the tail press, the flashes begin at 0.25, 1.35, 2.45 and 3.55 seconds, each
    // lasting 1 second with 0.1 dark between them; the last ends at 4.55, when the handle returns.
    co_await ts::wait_seconds(0.25);
    CastOffLightingHeader->show();
    BladeLighting->play("Nettrak Blade Lightning Active");
    BladeLightingBack->play("Nettrak Blade Lightning Back Active");
    CastOffFlashOn();
    co_await ts::wait_seconds(1);
    BladeLighting->object().hide();
    BladeLightingBack->object().hide();
    FirstLighting->hide();
    SubLighting->hide();
    for (int flash = 0; flash < 2; ++flash) {
        co_await ts::wait_seconds(0.1);
        CastOffFlashOn();
        co_await ts::wait_seconds(1);
        FirstLighting->hide();
        SubLighting->hide();
    }
    co_await ts::wait_seconds(0.1);
    CastOffFlashOn();
    co_await ts::wait_seconds(1);
    FirstLighting->hide();
    CastOffLightingHeader->hide();
    NettrakFendraHandle->set_enabled(true);
}

// The header and the main and secondary lightning stay shown until the next ResetLight
// or LED reset.
ts::Sequence NettrakPellixController::PelgrinSlashLight() {
    co_await ts::wait_seconds(0.25);
    CastOffLightingHeader->show();
    // Shown here explicitly, since ResetLight has hidden the blade objects at the tail press.
    BladeLighting->object().show();
    BladeLightingBack->object().show();
    BladeLighting->play("Nettrak Blade Lightning Active");
    BladeLightingBack->play("Nettrak Blade Lightning Back Active");
    FirstLighting->show();
    SubLighting->show();
    FirstLightingPoint->play("Nettrak Cast Off Lightning Active");
    co_await ts::wait_seconds(1);
    BladeLighting->object().hide();
    BladeLightingBack->object().hide();
}

ts::Sequence NettrakPellixController::WormExplosion() {
    // The explosion follows the slash by 2 seconds, and the state is not read again, so nothing
    // done here meanwhile stops it. Only the finisher outside clock-up starts it; after a clock-up
    // slash the hub does the exploding.
    co_await ts::wait_seconds(2);
    ORVA->WormExplosion();
}
