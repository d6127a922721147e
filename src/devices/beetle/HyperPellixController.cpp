/*
 * Handles the horn of a gadget whose first press differs from the later ones. That press sets
 * IsHyperCastOff, puts new clips into three sound sources and starts two sequences for lights and
 * wave; after it the flag sends each press to a single voice.
 */
#include "devices/beetle/HyperPellixController.h"

#include "platform/engine.h"

void HyperPellixController::bind(ts::Binder<HyperPellixController>& b) {
    b.field("IsHyperCastOff", &HyperPellixController::IsHyperCastOff);
    b.field("ORVA", &HyperPellixController::ORVA);
    b.field("HyperPellixHorn", &HyperPellixController::HyperPellixHorn);
    b.field("Main", &HyperPellixController::Main);
    b.field("HyperCastOffSound", &HyperPellixController::HyperCastOffSound);
    b.field("MaximumPelgrinPower", &HyperPellixController::MaximumPelgrinPower);
    b.field("ClockUp", &HyperPellixController::ClockUp);
    b.field("ClockUpLoop", &HyperPellixController::ClockUpLoop);
    b.field("ClockOver", &HyperPellixController::ClockOver);
    b.field("HyperClockUp", &HyperPellixController::HyperClockUp);
    b.field("TorvaneHyperClockUp", &HyperPellixController::TorvaneHyperClockUp);
    b.field("HyperClockUpLoop", &HyperPellixController::HyperClockUpLoop);
    b.field("HyperClockOver", &HyperPellixController::HyperClockOver);
    b.field("HyperCastOffLightingHeader", &HyperPellixController::HyperCastOffLightingHeader);
    b.field("TopParticleLight", &HyperPellixController::TopParticleLight);
    b.field("UnderParticleLight", &HyperPellixController::UnderParticleLight);
    b.field("HyperPellixEyesLight", &HyperPellixController::HyperPellixEyesLight);
    b.field("HyperCastOffWave", &HyperPellixController::HyperCastOffWave);
    b.field("PerfectPellixButton", &HyperPellixController::PerfectPellixButton);
    b.operation("HyperSelecter", &HyperPellixController::HyperSelecter);
    b.operation("HornActive", &HyperPellixController::HornActive);
}
TS_REGISTER_COMPONENT(HyperPellixController)

void HyperPellixController::HyperSelecter() { Main->play("Hyper Position"); }

void HyperPellixController::HornActive() {
    HyperPellixHorn->play("Hyper Pellix Horn");
    // The horn moves on every press. No method here clears the flag, so the switch below is made
    // once.
    if (IsHyperCastOff) {
        MaximumPelgrinPower->play();
        return;
    }
    // Set before the sequences start, so a second press during the light show already takes the
    // short path.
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
    // The loop and end clips are the same for every character; only the starting clip above
    // depends on the hub.
    ClockUpLoop->set_clip(&*HyperClockUpLoop);
    ClockOver->set_clip(&*HyperClockOver);
    start_sequence("CastOffLight", CastOffLight());
    start_sequence("HyperCastOffWaveLight", HyperCastOffWaveLight());
}

// The particle lights stay shown; only their header is hidden at the end.
ts::Sequence HyperPellixController::CastOffLight() {
    // The eyes light at once, the particles at 0.25 seconds, and the header goes dark at 1.25.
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
    // Counted from the press, as both sequences start together, so the wave plays 0.75 seconds
    // after the header is hidden.
    co_await ts::wait_seconds(2);
    HyperCastOffWave->play("Henshin Wave");
}
