// The battle hub: start-up bloom look-up, punches and the kill counter, and the
// weighted explosion choice with its sound copies. The explosion series that follows a
// clock-over is tested with the clock-up mode.
#include "hub/OrvaSystem.h"

#include <memory>
#include <utility>
#include <vector>

#include "platform/random.h"
#include "support/scene_fixture.h"

namespace {

using ts::testing::SceneTest;

// Hands out the scripted values in turn and notes the bounds it was asked for.
class ScriptedRandom : public ts::Random {
public:
    // Shared between the test and the random source: the engine takes ownership of the source, so
    // the test reads the requested bounds through its own pointer to the log.
    struct Log {
        std::vector<std::pair<float, float>> asked;
    };
    // The list must not be empty, because range() takes the index modulo its size.
    ScriptedRandom(std::vector<float> values, std::shared_ptr<Log> log) : values_(std::move(values)), log_(std::move(log)) {}
    using ts::Random::range;
    // The using-declaration above keeps the other overloads of range() visible, which this
    // override would otherwise hide by name.
    float range(float a, float b) override {
        log_->asked.emplace_back(a, b);
        // Starts over after the last value, so a single scripted value answers any number of
        // calls.
        return values_[next_++ % values_.size()];
    }

private:
    std::vector<float> values_;
    std::size_t next_ = 0;
    std::shared_ptr<Log> log_;
};

class HubTest : public SceneTest {
protected:
    // Wires what punches, the counter and the bloom look-up need. No character flag is set, so a
    // test that expects a hit sound sets one first.
    HubTest() {
        hub = &add<OrvaSystem>("Canvas/Orva");
        punch = &add<ts::SoundSource>("Canvas/PunchSound");
        slash = &add<ts::SoundSource>("Canvas/NettrakSlashSound");
        text = &add<ts::Text>("Canvas/KillCountPanel/KillCountText");
        hub->PunchSound.reset(punch);
        hub->NettrakSlashSound.reset(slash);
        hub->KillCountText.reset(text);
        hub->globalVolume.reset(&add<ts::PostProcessVolume>("Global Volume"));
    }
    // Three emitters with the given weights, and an explosion sound template.
    void explosions(std::vector<float> weights) {
        // Emitters and weights are parallel lists: entry i of the weights belongs to emitter Ei.
        // Tests for unequal lists replace one of them afterwards.
        std::vector<ts::Ref<ts::ParticleEmitter>> emitters;
        for (std::size_t i = 0; i < weights.size(); ++i)
            emitters.emplace_back(&add<ts::ParticleEmitter>("Canvas/Explosions/E" + std::to_string(i)));
        hub->VormExplosionParticle = ts::List<ts::Ref<ts::ParticleEmitter>>(std::move(emitters));
        // The weights are moved only here, after the loop has used their size.
        hub->VormExplosionChances = ts::List<float>(std::move(weights));
        auto& tmpl = add<ts::SoundSource>("Canvas/VormExplosionSound");
        tmpl.clip.reset(&clip("Boom", 2.0));
        // Each property gets a value of its own, so a property that is copied wrongly or swapped
        // shows up in the trace.
        tmpl.volume = 0.5f;
        tmpl.pitch = 1.5f;
        tmpl.spatialBlend = 0.25f;
        hub->VormExplosionSound.reset(&tmpl);
    }
    // Replaces the engine's random source and can be called again in the same test to script the
    // next choice.
    std::shared_ptr<ScriptedRandom::Log> script_random(std::vector<float> values) {
        auto log = std::make_shared<ScriptedRandom::Log>();
        engine.set_random(std::make_unique<ScriptedRandom>(std::move(values), log));
        return log;
    }
    std::vector<std::string> shown_texts() const {
        std::vector<std::string> out;
        for (const auto& e : effects("text", "Canvas/KillCountPanel/KillCountText")) out.push_back(e.text("text"));
        return out;
    }
    // Which emitter each explosion restarted, in order.
    std::vector<std::string> restarted() const {
        std::vector<std::string> out;
        // Keeps the part after the last slash. Without a slash, rfind gives npos and npos + 1
        // wraps to 0, which keeps the whole name.
        for (const auto& e : effects("particle.play")) out.push_back(e.target.substr(e.target.rfind('/') + 1));
        return out;
    }

    // These point into the scene built by the constructor. A test that makes a new scene has to
    // set hub again and must not go on using the other three.
    OrvaSystem* hub;
    ts::SoundSource* punch;
    ts::SoundSource* slash;
    ts::Text* text;
};

TEST_F(HubTest, StartUpFindsTheBloomOfTheGlobalVolume) {
    start();
    EXPECT_TRUE(log_lines().empty());  // the look-up waits for the start hook
    frames(1);
    EXPECT_EQ(log_lines(), std::vector<std::string>{"เจอ Bloom แล้ว"});
    // The look-up runs in the very first frame, not in start() itself.
    EXPECT_EQ(effects("log.info")[0].frame, 0);
}

TEST_F(HubTest, StartUpWithoutBloomLogsOneErrorAndTheHubStillWorks) {
    for (bool volume_without_bloom : {false, true}) {
        SCOPED_TRACE(volume_without_bloom ? "profile without bloom" : "no volume");
        // Drops the effects of the previous pass, so the counts below belong to one pass alone.
        recorder.clear();
        engine.new_scene("t");
        // The fixture's own pointer has to follow the new scene, because objects are added through
        // it.
        scene = engine.scene();
        hub = &add<OrvaSystem>("Orva");
        if (volume_without_bloom) {
            auto& v = add<ts::PostProcessVolume>("Global Volume");
            v.hasBloom = false;
            hub->globalVolume.reset(&v);
        }
        start();
        frames(1);
        EXPECT_EQ(log_lines("error"), std::vector<std::string>{"ไม่พบเอฟเฟกต์ Bloom ในโปรไฟล์ Post Processing"});
        EXPECT_TRUE(log_lines("info").empty());
        // This hub has neither a text nor a character flag, and the hit still counts without a
        // fault: the error total stays at the one from start-up.
        call(*hub, "KillCountAdd");
        EXPECT_EQ(hub->KillCount, 1);
        EXPECT_EQ(errors(), 1u);
    }
}

// The count saturates at 10. The eleventh hit changes nothing, so it neither rewrites the text nor
// plays a sound.
TEST_F(HubTest, ElevenPunchesCountTenAndTheEleventhIsSilent) {
    hub->Torvane = true;
    start();
    for (int i = 0; i < 11; ++i) call(*hub, "KillCountAdd");
    EXPECT_EQ(effects("sound.play", "Canvas/PunchSound").size(), 10u);
    ASSERT_EQ(shown_texts().size(), 10u);
    EXPECT_EQ(shown_texts().front(), "x 1");
    EXPECT_EQ(shown_texts().back(), "x 10");
    EXPECT_EQ(errors(), 0u);
}

// The count runs 1, 2, 1, 0 and then stays at 0. Each change rewrites the text once, which gives
// the four texts below.
TEST_F(HubTest, KillCountMinusStopsAtZero) {
    start();
    call(*hub, "KillCountAdd");
    call(*hub, "KillCountAdd");
    call(*hub, "KillCountMinus");
    call(*hub, "KillCountMinus");
    call(*hub, "KillCountMinus");  // at 0: no change, no refresh
    EXPECT_EQ(shown_texts(), (std::vector<std::string>{"x 1", "x 2", "x 1", "x 0"}));
    EXPECT_TRUE(effects("sound.play").empty());  // no character flag: silent hits
}

// One character flag and the path of the sound source that a hit should play.
struct HitCase {
    const char* name;
    bool OrvaSystem::*flag;
    const char* sound;  // nullptr: silent
};

class HubHitTest : public HubTest, public ::testing::WithParamInterface<HitCase> {};

TEST_P(HubHitTest, HitPlaysTheCharactersSound) {
    if (GetParam().flag) hub->*GetParam().flag = true;
    start();
    call(*hub, "KillCountAdd");
    // The text is refreshed with or without a character flag; only the sound depends on it.
    EXPECT_EQ(shown_texts(), std::vector<std::string>{"x 1"});
    auto plays = effects("sound.play");
    if (!GetParam().sound) {
        EXPECT_TRUE(plays.empty());
    } else {
        ASSERT_EQ(plays.size(), 1u);
        EXPECT_EQ(plays[0].target, GetParam().sound);
    }
}

// Unlike in the clock-up sounds, the hyper flag alone is enough here to make a hit audible.
// Nettrak is the one case that uses the slash sound.
INSTANTIATE_TEST_SUITE_P(
    Flags, HubHitTest,
    ::testing::Values(HitCase{"Torvane", &OrvaSystem::Torvane, "Canvas/PunchSound"},
                      HitCase{"TorvaneHyper", &OrvaSystem::TorvaneHyper, "Canvas/PunchSound"},
                      HitCase{"Vespral", &OrvaSystem::Vespral, "Canvas/PunchSound"},
                      HitCase{"Brontal", &OrvaSystem::Brontal, "Canvas/PunchSound"},
                      HitCase{"Lumeth", &OrvaSystem::Lumeth, "Canvas/PunchSound"},
                      HitCase{"Dunmere", &OrvaSystem::Dunmere, "Canvas/PunchSound"},
                      HitCase{"Nettrak", &OrvaSystem::Nettrak, "Canvas/NettrakSlashSound"},
                      HitCase{"None", nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HubTest, PunchSoundWinsOverTheSlashWhenBothFlagsAreSet) {
    hub->Nettrak = true;
    hub->Vespral = true;
    start();
    call(*hub, "KillCountAdd");
    // Exactly one line, so the slash sound is not played on top. The clip name is empty because
    // the fixture gives the source no clip.
    EXPECT_EQ(lines({"sound."}), std::vector<std::string>{"0.000 sound.play Canvas/PunchSound clip="});
}

TEST_F(HubTest, MissingTextStillCountsAndMissingSoundIsOneContainedFault) {
    hub->KillCountText.reset();
    hub->Torvane = true;
    hub->PunchSound.reset();
    start();
    // Each of the first ten hits raises the count, passes over the unset text and then faults on
    // the unset sound. The eleventh stops at the limit before it reaches the sound.
    for (int i = 0; i < 11; ++i) call(*hub, "KillCountAdd");
    EXPECT_TRUE(effects("text").empty());
    // The count moved before the fault each time, then saturated: ten faults, not eleven.
    EXPECT_EQ(errors(), 10u);
    EXPECT_EQ(hub->KillCount, 10);
    EXPECT_EQ(log_lines("error")[0], "scene fault in OrvaSystem.KillCountAdd on Canvas/Orva: field PunchSound is not set");
}

TEST_F(HubTest, PunchButtonOnShowsThePunchButton) {
    hub->PunchButton.reset(&add<ts::Button>("Canvas/PunchButton"));
    hidden("Canvas/PunchButton");
    start();
    call(*hub, "PunchButtonOn");
    EXPECT_EQ(lines(), std::vector<std::string>{"0.000 show Canvas/PunchButton"});
}

// Weights, the scripted random value and the emitter that the pair should select.
struct PickCase {
    const char* name;
    std::vector<float> weights;
    float r;
    const char* picked;  // nullptr: none
};

class HubPickTest : public HubTest, public ::testing::WithParamInterface<PickCase> {};

TEST_P(HubPickTest, WeightedChoiceAtItsBoundaries) {
    explosions(GetParam().weights);
    auto asked = script_random({GetParam().r});
    start();
    call(*hub, "WormExplosion");
    // Summed in list order and in float, so that the upper bound can be compared for exact
    // equality, even with fractions such as 0.1, 0.2 and 0.7.
    float total = 0;
    for (float w : GetParam().weights) total += w;
    // One explosion draws one random number, between 0 and the sum of the weights.
    ASSERT_EQ(asked->asked.size(), 1u);
    EXPECT_EQ(asked->asked[0], std::make_pair(0.0f, total));
    if (GetParam().picked)
        EXPECT_EQ(restarted(), std::vector<std::string>{GetParam().picked});
    else
        EXPECT_TRUE(restarted().empty());
    // The sound is independent of the visual: it plays even where no emitter is picked.
    EXPECT_EQ(effects("sound.play", "VormExplosionSoundClone").size(), 1u);
}

// The pick is the first entry whose running sum reaches r. Weights 1, 2, 3 give the sums 1, 3, 6,
// so 1.0 picks E0, 1.0001 and 3.0 pick E1, and 6.0 picks E2. A zero weight repeats the sum before
// it, so it can win only as the first entry with r at exactly 0.
INSTANTIATE_TEST_SUITE_P(
    Weights, HubPickTest,
    ::testing::Values(PickCase{"LowEndPicksTheFirst", {1, 2, 3}, 0.0f, "E0"},
                      PickCase{"FirstUpperBoundIsInclusive", {1, 2, 3}, 1.0f, "E0"},
                      PickCase{"JustPastTheFirst", {1, 2, 3}, 1.0001f, "E1"},
                      PickCase{"SecondUpperBound", {1, 2, 3}, 3.0f, "E1"},
                      PickCase{"HighEndPicksTheLast", {1, 2, 3}, 6.0f, "E2"},
                      PickCase{"FractionalWeightsHighEnd", {0.1f, 0.2f, 0.7f}, 0.1f + 0.2f + 0.7f, "E2"},
                      PickCase{"AllWeightsZeroPickTheFirst", {0, 0, 0}, 0.0f, "E0"},
                      PickCase{"ZeroWeightFirstOnlyAtExactlyZero", {0, 5}, 0.0f, "E0"},
                      PickCase{"ZeroWeightFirstOtherwiseSkipped", {0, 5}, 0.5f, "E1"},
                      PickCase{"ZeroWeightInTheMiddleNeverPicked", {1, 0, 1}, 1.0f, "E0"},
                      PickCase{"PastTheTotalPicksNone", {1, 1}, 2.5f, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The single scripted 0.5 selects E0 both times. The second explosion repeats show, stop and play
// although the emitter is already shown, so an effect still running starts afresh.
TEST_F(HubTest, PickedEmitterIsShownStoppedAndRestartedEveryTime) {
    explosions({1, 1});
    script_random({0.5f});
    hidden("Canvas/Explosions/E0");
    start();
    call(*hub, "WormExplosion");
    call(*hub, "WormExplosion");
    EXPECT_EQ(lines({"show", "particle."}),
              (std::vector<std::string>{"0.000 show Canvas/Explosions/E0", "0.000 particle.stop Canvas/Explosions/E0",
                                        "0.000 particle.play Canvas/Explosions/E0", "0.000 show Canvas/Explosions/E0",
                                        "0.000 particle.stop Canvas/Explosions/E0",
                                        "0.000 particle.play Canvas/Explosions/E0"}));
}

// Uses the engine's own random source. 200 restarts from 200 calls mean that no draw fell past the
// last weight.
TEST_F(HubTest, DefaultRandomSourceStaysInsideTheLists) {
    explosions({1, 2, 3});
    start();
    for (int i = 0; i < 200; ++i) call(*hub, "WormExplosion");
    EXPECT_EQ(restarted().size(), 200u);
    EXPECT_EQ(errors(), 0u);
}

// Each copy gets its clip, volume, pitch and blend from the template before it plays. Two copies
// of the same name live side by side, and each is destroyed 5 s after its own creation, at 5.0 and
// 5.5.
TEST_F(HubTest, ExplosionSoundIsAFreshCopyOfTheTemplateGoneFiveSecondsLater) {
    explosions({1});
    start();
    call(*hub, "WormExplosion");
    run_until(0.5);
    call(*hub, "WormExplosion");  // overlaps the first copy
    run_until(6);
    EXPECT_EQ(lines({"create", "sound.", "destroy"}),
              (std::vector<std::string>{
                  "0.000 create VormExplosionSoundClone",
                  "0.000 sound.clip VormExplosionSoundClone clip=Boom",
                  "0.000 sound.volume VormExplosionSoundClone clip=Boom volume=0.5",
                  "0.000 sound.pitch VormExplosionSoundClone clip=Boom pitch=1.5",
                  "0.000 sound.blend VormExplosionSoundClone clip=Boom blend=0.25",
                  "0.000 sound.play VormExplosionSoundClone clip=Boom",
                  "0.500 create VormExplosionSoundClone",
                  "0.500 sound.clip VormExplosionSoundClone clip=Boom",
                  "0.500 sound.volume VormExplosionSoundClone clip=Boom volume=0.5",
                  "0.500 sound.pitch VormExplosionSoundClone clip=Boom pitch=1.5",
                  "0.500 sound.blend VormExplosionSoundClone clip=Boom blend=0.25",
                  "0.500 sound.play VormExplosionSoundClone clip=Boom",
                  "5.000 destroy VormExplosionSoundClone",
                  "5.500 destroy VormExplosionSoundClone",
              }));
    // 5 s at 120 frames/s is frame 600.
    EXPECT_EQ(effects("destroy")[0].frame, 600);
    EXPECT_EQ(find("VormExplosionSoundClone"), nullptr);
}

TEST_F(HubTest, MismatchedOrMissingListsGiveNoVisualButTheSoundStillPlays) {
    explosions({1, 1});
    start();
    // Three weights for two emitters. The lists are read at each explosion, so replacing them
    // after start() takes effect.
    hub->VormExplosionChances = ts::List<float>({1, 1, 1});
    call(*hub, "WormExplosion");
    hub->VormExplosionChances = ts::List<float>();  // absent
    call(*hub, "WormExplosion");
    // Present but empty, unlike the default-constructed list above, which counts as absent.
    hub->VormExplosionParticle = ts::List<ts::Ref<ts::ParticleEmitter>>(std::vector<ts::Ref<ts::ParticleEmitter>>{});
    hub->VormExplosionChances = ts::List<float>(std::vector<float>{});
    call(*hub, "WormExplosion");  // both empty
    run_until(6);
    EXPECT_TRUE(effects("particle.play").empty());
    EXPECT_EQ(effects("sound.play", "VormExplosionSoundClone").size(), 3u);
    // A copy is also cleaned up when no emitter was restarted.
    EXPECT_EQ(times("destroy", "VormExplosionSoundClone"), (std::vector<double>{5.0, 5.0, 5.0}));
    EXPECT_EQ(errors(), 0u);
}

TEST_F(HubTest, EmptySlotGivesNoVisualAndNoTemplateIsSilent) {
    explosions({1, 1});
    hub->VormExplosionParticle.items()[1].reset();
    // With weights 1 and 1 the running sums are 1 and 2, so 2.0 reaches the second entry.
    script_random({2.0f});  // picks the empty slot
    start();
    call(*hub, "WormExplosion");
    EXPECT_TRUE(effects("particle.play").empty());
    EXPECT_EQ(effects("sound.play", "VormExplosionSoundClone").size(), 1u);

    // The opposite case: an emitter to restart, but no template to copy.
    hub->VormExplosionSound.reset();
    script_random({0.0f});
    call(*hub, "WormExplosion");
    EXPECT_EQ(restarted(), std::vector<std::string>{"E0"});
    // Still the one copy from the first explosion; without a template none is created.
    EXPECT_EQ(effects("create").size(), 1u);
    EXPECT_EQ(errors(), 0u);
    EXPECT_TRUE(effects("sound.play", "Canvas/VormExplosionSound").empty());  // the template never sounds
}

}  // namespace
