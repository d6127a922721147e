#pragma once
// The battle hub of a gadget scene: the active character's flags, the punch button, the
// kill counter (0 to 10), monster explosions and the clock-up mode. Every gadget
// controller reaches it through its field ORVA.
#include "platform/animation_player.h"
#include "platform/button.h"
#include "platform/particle_emitter.h"
#include "platform/post_process_volume.h"
#include "platform/sound_source.h"
#include "platform/text.h"

// The sword controller and the hub refer to each other; both hold plain references.
class NettrakPellixController;

class OrvaSystem : public ts::Component {
    TS_COMPONENT(OrvaSystem)
public:
    // Optional: its finisher is reset when clock-up ends.
    ts::Ref<NettrakPellixController> nettrakpellixmanager;
    ts::List<ts::Ref<ts::ParticleEmitter>> VormExplosionParticle;
    ts::List<float> VormExplosionChances;  // weight of the emitter with the same index
    ts::Ref<ts::SoundSource> VormExplosionSound;  // template only: copied, never played
    bool IsClockUp = false;
    bool Nettrak = false;
    bool Torvane = false;
    bool TorvaneHyper = false;
    bool Vespral = false;
    bool Brontal = false;
    bool Lumeth = false;
    bool Dunmere = false;
    ts::Ref<ts::SoundSource> ClockUpSound;
    ts::Ref<ts::SoundSource> ClockUp2ndSound;
    ts::Ref<ts::SoundSource> ClockUpLoopSound;
    ts::Ref<ts::SoundSource> ClockUpOverSound;
    ts::Ref<ts::Object> LoopHeader;
    ts::Ref<ts::Button> ClockUpButton;
    ts::Ref<ts::Button> PunchButton;
    ts::Ref<ts::SoundSource> NettrakSlashSound;
    ts::Ref<ts::SoundSource> PunchSound;
    ts::Ref<ts::Clip> CounterPunch;
    ts::Ref<ts::Clip> CounterPunchWithClockUp;
    ts::Ref<ts::Object> WormPanel;
    ts::Ref<ts::Object> KillCountPanel;
    int KillCount = 0;
    ts::Ref<ts::Text> KillCountText;  // optional
    ts::Ref<ts::Sprite> ClockUpSprite;
    ts::Ref<ts::Sprite> ClockOverSprite;
    ts::Ref<ts::ParticleEmitter> RoseParticle;
    ts::Ref<ts::AnimationPlayer> RoseAnim;

private:
    bool IsReadyToProcessKillCount = false;

public:
    ts::Ref<ts::PostProcessVolume> globalVolume;

private:
    ts::BloomEffect bloom;  // empty when the profile has none

public:
    void on_start() override;

    void PunchButtonOn();
    void KillCountAdd();
    void KillCountMinus();
    void WormExplosion();

    void ClockUp();
    void EnableBloom();
    void DisableBloom();
    void SetSpeedToZero();
    void SetSpeedToNormaly();

private:
    ts::Sequence ClockUpLoop();
    ts::Sequence EnableKillCountProcessingAfterDelay(float delay);
    void CheckKillCount();
    void UpdateKillCountDisplay();
    ts::Sequence VormExplosionWithDelay(int count);
    // The emitter picked by weight, or none.
    ts::ParticleEmitter* PickExplosion();
};
