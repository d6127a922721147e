/*
 * Splits the horn press into a first press and later ones by IsHyperCastOff, which HornActive sets
 * and nothing here clears. The first press changes the clips on shared sound sources at once, then
 * hands the visual effects to two timed sequences that keep running after the method returns. The
 * clips and the Torvane flag on the hub are therefore in place before any light shows.
 */
#include "devices/beetle/HyperPellixController.h"

#include "platform/engine.h"

void HyperPellixController::bind(ts::Binder<HyperPellixController>& b) {
    TS_FIELD(b, IsHyperCastOff);
    TS_FIELD(b, ORVA);
    TS_FIELD(b, HyperPellixHorn);
    TS_FIELD(b, Main);
    TS_FIELD(b, HyperCastOffSound);
    TS_FIELD(b, MaximumPelgrinPower);
    TS_FIELD(b, ClockUp);
    TS_FIELD(b, ClockUpLoop);
    TS_FIELD(b, ClockOver);
    TS_FIELD(b, HyperClockUp);
    TS_FIELD(b, TorvaneHyperClockUp);
    TS_FIELD(b, HyperClockUpLoop);
    TS_FIELD(b, HyperClockOver);
    TS_FIELD(b, HyperCastOffLightingHeader);
    TS_FIELD(b, TopParticleLight);
    TS_FIELD(b, UnderParticleLight);
    TS_FIELD(b, HyperPellixEyesLight);
    TS_FIELD(b, HyperCastOffWave);
    TS_FIELD(b, PerfectPellixButton);
    TS_OPERATION(b, HyperSelecter);
    TS_OPERATION(b, HornActive);
}
TS_REGISTER_COMPONENT(HyperPellixController)

void HyperPellixController::HyperSelecter() { Main->play("Hyper Position"); }

void HyperPellixController::HornActive() {
    HyperPellixHorn->play("Hyper Pellix Horn");
    if (IsHyperCastOff) {
        MaximumPelgrinPower->play();
        return;
    }
    // Set before the effects start, so a press during the sequences takes the early return and
    // cannot start them twice.
    IsHyperCastOff = true;
    HyperCastOffSound->play();
    PerfectPellixButton->object().show();
    // Only the Torvane character has a hyper form on the hub; others just get the clip.
    if (ORVA->Torvane) {
        ClockUp->set_clip(&*TorvaneHyperClockUp);
        ORVA->TorvaneHyper = true;
    } else {
        ClockUp->set_clip(&*HyperClockUp);
    }
    // Only the starting clip depends on the character; the loop and ending clips are common to
    // both.
    ClockUpLoop->set_clip(&*HyperClockUpLoop);
    ClockOver->set_clip(&*HyperClockOver);
    start_sequence("CastOffLight", CastOffLight());
    start_sequence("HyperCastOffWaveLight", HyperCastOffWaveLight());
}

// The particle lights stay shown; only their header is hidden at the end.
ts::Sequence HyperPellixController::CastOffLight() {
    HyperPellixEyesLight->play("Pellix LED Active");
    co_await ts::wait_seconds(0.25);
    HyperCastOffLightingHeader->show();
    TopParticleLight->object().show();
    UnderParticleLight->object().show();
    TopParticleLight->play("Hyper Pellix Light Top");
    UnderParticleLight->play("Hyper Pellix Light Under");
    co_await ts::wait_seconds(1);
    HyperCastOffLightingHeader->hide();
}

ts::Sequence HyperPellixController::HyperCastOffWaveLight() {
    // The wave comes 0.75 seconds after CastOffLight hides its header, at 0.25 + 1 = 1.25 seconds.
    co_await ts::wait_seconds(2);
    HyperCastOffWave->play("Henshin Wave");
}
