#pragma once
// Particle emitter: play, stop, start lifetime of new particles, simulation speed.
#include "platform/binder.h"

namespace ts {

class ParticleEmitter : public Component {
    TS_COMPONENT(ParticleEmitter)
public:
    float startLifetime = 5;
    float simulationSpeed = 1;
    // A looping emitter keeps emitting while it plays; one that does not, bursts once per play.
    bool loop = true;

    void play();
    void stop();
    void set_start_lifetime(float seconds);
    void set_simulation_speed(float speed);
    bool is_playing() const { return playing_ && active(); }
    void on_disable() override { playing_ = false; }

    void Play() { play(); }
    void Stop() { stop(); }

private:
    bool playing_ = false;
};

}  // namespace ts
