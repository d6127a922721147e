/*
 * Runs clock-up as a toggle and turns the counted kills into a series of explosions after it ends.
 * ClockUp switches sounds, panels and bloom according to the active character's flags. On leaving,
 * it starts a delayed sequence that calls CheckKillCount, which hands the count to the explosion
 * run and sets it back to zero. Kills counted outside clock-up stay in the counter until the next
 * such delay has passed.
 */
#include "hub/OrvaSystem.h"

#include <algorithm>
#include <string>

#include "devices/sword/NettrakPellixController.h"
#include "platform/engine.h"
#include "platform/image.h"

void OrvaSystem::bind(ts::Binder<OrvaSystem>& b) {
    TS_FIELD(b, nettrakpellixmanager);
    TS_FIELD(b, VormExplosionParticle);
    TS_FIELD(b, VormExplosionChances);
    TS_FIELD(b, VormExplosionSound);
    TS_FIELD(b, IsClockUp);
    TS_FIELD(b, Nettrak);
    TS_FIELD(b, Torvane);
    TS_FIELD(b, TorvaneHyper);
    TS_FIELD(b, Vespral);
    TS_FIELD(b, Brontal);
    TS_FIELD(b, Lumeth);
    TS_FIELD(b, Dunmere);
    TS_FIELD(b, ClockUpSound);
    TS_FIELD(b, ClockUp2ndSound);
    TS_FIELD(b, ClockUpLoopSound);
    TS_FIELD(b, ClockUpOverSound);
    TS_FIELD(b, LoopHeader);
    TS_FIELD(b, ClockUpButton);
    TS_FIELD(b, PunchButton);
    TS_FIELD(b, NettrakSlashSound);
    TS_FIELD(b, PunchSound);
    TS_FIELD(b, CounterPunch);
    TS_FIELD(b, CounterPunchWithClockUp);
    TS_FIELD(b, WormPanel);
    TS_FIELD(b, KillCountPanel);
    TS_FIELD(b, KillCount);
    TS_FIELD(b, KillCountText);
    TS_FIELD(b, ClockUpSprite);
    TS_FIELD(b, ClockOverSprite);
    TS_FIELD(b, RoseParticle);
    TS_FIELD(b, RoseAnim);
    TS_FIELD(b, globalVolume);
    TS_OPERATION(b, PunchButtonOn);
    TS_OPERATION(b, KillCountAdd);
    TS_OPERATION(b, KillCountMinus);
    TS_OPERATION(b, WormExplosion);
    TS_OPERATION(b, ClockUp);
    TS_OPERATION(b, EnableBloom);
    TS_OPERATION(b, DisableBloom);
    TS_OPERATION(b, SetSpeedToZero);
    TS_OPERATION(b, SetSpeedToNormaly);
}
TS_REGISTER_COMPONENT(OrvaSystem)

void OrvaSystem::on_start() {
    // The bloom handle is looked up once here. Without a volume or a bloom effect it stays empty,
    // and EnableBloom and DisableBloom then do nothing.
    if (globalVolume) bloom = globalVolume->find_bloom();
    if (bloom)
        log_info("เจอ Bloom แล้ว");
    else
        log_error("ไม่พบเอฟเฟกต์ Bloom ในโปรไฟล์ Post Processing");
}

void OrvaSystem::PunchButtonOn() { PunchButton->object().show(); }

void OrvaSystem::KillCountAdd() {
    // At the limit of 10 the press is dropped whole: no count, no text update and no sound.
    if (KillCount >= 10) return;
    ++KillCount;
    UpdateKillCountDisplay();
    // The Nettrak sound is reached only when none of the other character flags is set.
    if (Torvane || TorvaneHyper || Vespral || Brontal || Lumeth || Dunmere)
        PunchSound->play();
    else if (Nettrak)
        NettrakSlashSound->play();
}

void OrvaSystem::KillCountMinus() {
    if (KillCount < 1) return;
    --KillCount;
    UpdateKillCountDisplay();
}

void OrvaSystem::UpdateKillCountDisplay() {
    if (KillCountText) KillCountText->set_text("x " + std::to_string(KillCount));
}

void OrvaSystem::CheckKillCount() {
    if (!IsReadyToProcessKillCount) return;
    if (KillCount <= 0) return;
    // The count is passed by value, so zeroing KillCount next does not shorten the run. KillCount
    // is also a bound field, and the cap keeps a larger value from a scene to 10 explosions.
    start_sequence("VormExplosionWithDelay", VormExplosionWithDelay(std::min(KillCount, 10)));
    KillCount = 0;
    UpdateKillCountDisplay();
}

ts::Sequence OrvaSystem::VormExplosionWithDelay(int count) {
    for (int i = 0; i < count; ++i) {
        WormExplosion();
        // Spaces the explosions: with a count of 10, the last comes 9 x 0.15 = 1.35 s after the
        // first.
        co_await ts::wait_seconds(0.15);
    }
}

void OrvaSystem::WormExplosion() {
    // An emitter and its weight are paired by index, so the lists must be equally long and not
    // empty. Otherwise the particle effect is skipped, but the sound below still plays.
    const bool lists_pair = VormExplosionParticle.assigned() && !VormExplosionParticle.empty() &&
                            VormExplosionChances.assigned() &&
                            VormExplosionChances.size() == VormExplosionParticle.size();
    if (lists_pair) {
        if (ts::ParticleEmitter* effect = PickExplosion()) {
            effect->object().show();
            // Restarted even when still running from the last pick.
            effect->stop();
            effect->play();
        }
    }

    if (VormExplosionSound) {
        const ts::SoundSource& tmpl = *VormExplosionSound;
        // Each explosion sounds on its own copy, so quick explosions overlap instead of
        // cutting each other off.
        ts::Object& clone = engine().create_object("VormExplosionSoundClone");
        auto& sound = clone.add_component<ts::SoundSource>();
        sound.set_clip(tmpl.clip.find());
        sound.set_volume(tmpl.volume);
        sound.set_pitch(tmpl.pitch);
        sound.set_spatial_blend(tmpl.spatialBlend);
        sound.play();
        // The copy is destroyed after a delay of 5 so that finished sounds do not pile up; a
        // longer clip would be cut off.
        engine().destroy(clone, 5);
    }
}

ts::ParticleEmitter* OrvaSystem::PickExplosion() {
    float total = 0;
    for (float w : VormExplosionChances) total += w;
    // The weights are relative and need not add up to 1. With weights 1, 2, 1 the total is 4; a
    // draw of 2.5 passes the running sum 1, stops at 3 and picks index 1.
    const float r = engine().random().range(0.0f, total);
    // The running sum adds in the same order as the total, so r == total reaches the
    // last entry exactly.
    float running = 0;
    for (std::size_t i = 0; i < VormExplosionChances.size(); ++i) {
        running += VormExplosionChances.items()[i];
        // The reference may resolve to nothing, so the caller tests the result before using it.
        if (r <= running) return VormExplosionParticle.items()[i].find();
    }
    return nullptr;
}

void OrvaSystem::ClockUp() {
    // One operation serves both directions: IsClockUp decides whether this call enters or leaves
    // the mode.
    if (!IsClockUp) {
        EnableBloom();
        LoopHeader->show();
        IsClockUp = true;
        start_sequence("ClockUpLoop", ClockUpLoop());
        KillCountPanel->show();
        IsReadyToProcessKillCount = false;
        ClockUpButton->image().set_sprite(&*ClockOverSprite);
        // TorvaneHyper is not tested in this method; it matters only for the punch sound in
        // KillCountAdd and the wait in ClockUpLoop.
        if (Torvane || Brontal || Lumeth || Dunmere) {
            PunchSound->set_clip(&*CounterPunchWithClockUp);
            ClockUpSound->play();
        }
        // The order of this chain matters if several flags are set: Dunmere comes before Vespral,
        // and Vespral before Nettrak.
        if (Dunmere) {
            SetSpeedToZero();
            RoseAnim->play("Rose Clock Up");
        } else if (Vespral) {
            PunchSound->set_clip(&*CounterPunchWithClockUp);
            ClockUp2ndSound->play();
        } else if (Nettrak) {
            ClockUp2ndSound->play();
        }
        WormPanel->hide();
    } else {
        DisableBloom();
        IsClockUp = false;
        KillCountPanel->hide();
        LoopHeader->hide();
        ClockUpButton->image().set_sprite(&*ClockUpSprite);
        // A Nettrak scene may carry no sword controller; the clock-over still completes.
        NettrakPellixController* sword = nettrakpellixmanager.find();
        // The sword is reset only if it made a clock-up slash. Without one, IsPelgrinSlash and
        // IsTailSet keep their values past the end of clock-up.
        if (Nettrak && sword && sword->IsFinisherSlash) {
            sword->IsPelgrinSlash = false;
            sword->IsTailSet = false;
            sword->IsFinisherSlash = false;
        }
        if (Torvane || Vespral || Brontal || Lumeth || Dunmere) {
            PunchSound->set_clip(&*CounterPunch);
            if (Dunmere) {
                SetSpeedToNormaly();
                RoseAnim->play("Rose Clock Over");
            }
        }
        ClockUpOverSound->play();
        start_sequence("ClockUpLoop", ClockUpLoop());
        // KillCountAdd does not depend on the mode, so presses made during these 1.5 s still join
        // the coming explosions, although the count panel is already hidden.
        start_sequence("EnableKillCountProcessingAfterDelay", EnableKillCountProcessingAfterDelay(1.5f));
        WormPanel->show();
        // Depends only on a sword controller being found, not on the Nettrak flag or on a slash
        // having been made.
        if (sword) sword->PelgrinSlashUI->hide();
    }
}

// The wait is chosen when the run starts: a hyper cast-off later changes only the next run.
ts::Sequence OrvaSystem::ClockUpLoop() {
    if (TorvaneHyper)
        co_await ts::wait_seconds(6.5);
    else
        co_await ts::wait_seconds(1);
    ClockUpLoopSound->play();
}

// Never cancelled: a clock-up started again within the delay still has its kills exploded.
ts::Sequence OrvaSystem::EnableKillCountProcessingAfterDelay(float delay) {
    co_await ts::wait_seconds(delay);
    IsReadyToProcessKillCount = true;
    CheckKillCount();
}

void OrvaSystem::EnableBloom() {
    if (bloom) bloom.set_active(true);
}

void OrvaSystem::DisableBloom() {
    if (bloom) bloom.set_active(false);
}

// Normal speed during clock-up, with petals that live ten times as long.
void OrvaSystem::SetSpeedToZero() {
    RoseParticle->set_start_lifetime(10000);
    RoseParticle->set_simulation_speed(1);
}

void OrvaSystem::SetSpeedToNormaly() {
    // Outside clock-up the petals are simulated 50 times as fast as during it, so the shorter
    // lifetime is also used up faster.
    RoseParticle->set_start_lifetime(1000);
    RoseParticle->set_simulation_speed(50);
}
