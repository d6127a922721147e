/*
 * Records each command to a particle emitter as an effect, keeping only the settings and a playing
 * flag as its own state.
 */
#include "platform/particle_emitter.h"

#include "platform/engine.h"

namespace ts {

void ParticleEmitter::bind(Binder<ParticleEmitter>& b) {
    TS_FIELD(b, startLifetime);
    TS_FIELD(b, simulationSpeed);
    TS_FIELD(b, loop);
    TS_OPERATION(b, Play);
    TS_OPERATION(b, Stop);
}
TS_REGISTER_COMPONENT(ParticleEmitter)

void ParticleEmitter::play() {
    engine().record<EffectKind::ParticlePlay>(object());
    // A play while active() is false is still recorded but leaves the flag false, so becoming
    // active later does not make it count as playing.
    playing_ = active();
}

void ParticleEmitter::stop() {
    engine().record<EffectKind::ParticleStop>(object());
    playing_ = false;
}

void ParticleEmitter::set_start_lifetime(float seconds) {
    startLifetime = seconds;
    engine().record<EffectKind::ParticleLifetime>(object(), double{seconds});
}

void ParticleEmitter::set_simulation_speed(float speed) {
    simulationSpeed = speed;
    engine().record<EffectKind::ParticleSpeed>(object(), double{speed});
}

}  // namespace ts
