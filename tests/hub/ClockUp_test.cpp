// The hub's clock-up mode: bloom, panels and the button face on each toggle, the
// per-character sounds and the rose petals, the loop sound after each toggle, the kill
// processing 1.5 s after clock-over with its explosion series, and the sword reset.
#include <string>
#include <vector>

#include "devices/sword/NettrakPellixController.h"
#include "hub/OrvaSystem.h"
#include "platform/image.h"
#include "support/scene_fixture.h"

namespace {

using ts::Value;
using ts::testing::SceneTest;
using Lines = std::vector<std::string>;

using ts::testing::SceneResolver;

// A hub whose every reference has a stand-in named after its field under Canvas/ (sound
// sources play a clip of that name), one explosion emitter, and a bloom effect.
class ClockUpTest : public SceneTest {
protected:
    ClockUpTest() {
        hub = &add<OrvaSystem>("Canvas/Orva");
        SceneResolver r(*scene);
        for (const auto& f : hub->type().fields) {
            const std::string path = "Canvas/" + f.name;
            if (f.kind == "object") {
                // Hidden at first, so the panels that a toggle shows really change state.
                hidden(path);
            } else if (f.kind == "SoundSource") {
                add<ts::SoundSource>(path).clip.reset(&clip(f.name));
            } else if (f.kind == "Button") {
                // The image sits on the same object as the button, whose face the toggle swaps by
                // sprite.
                add<ts::Image>(path);
                add<ts::Button>(path);
            } else if (f.kind == "AnimationPlayer") {
                add<ts::AnimationPlayer>(path);
            } else if (f.kind == "ParticleEmitter") {
                add<ts::ParticleEmitter>(path);
            } else if (f.kind == "Text") {
                add<ts::Text>(path);
            } else if (f.kind == "PostProcessVolume") {
                add<ts::PostProcessVolume>(path);
            } else if (f.kind == "sprite") {
                // The asset is created first because the assignment then resolves it by its bare
                // name; the continue skips the assignment by path at the end of the loop.
                asset<ts::Sprite>(f.name);
                f.assign(*hub, f.name, r);
                continue;
            } else if (f.kind == "clip") {
                clip(f.name);
                f.assign(*hub, f.name, r);
                continue;
            } else {
                // Fields of other kinds keep their defaults, which is how the character flags
                // start out false and the sword reference unset.
                continue;
            }
            f.assign(*hub, path, r);
        }
        // With a single emitter of weight 1, each explosion restarts Canvas/Boom and the random
        // choice has no influence on these tests.
        hub->VormExplosionParticle = ts::List<ts::Ref<ts::ParticleEmitter>>({ts::Ref<ts::ParticleEmitter>(&add<ts::ParticleEmitter>("Canvas/Boom"))});
        hub->VormExplosionChances = ts::List<float>({1.0f});
    }
    // The sword controller the hub resets, with only its slash panel wired.
    NettrakPellixController& sword() {
        // Called before start() by the tests that need a sword; the others run with
        // nettrakpellixmanager unset.
        auto& s = add<NettrakPellixController>("Canvas/Sword");
        s.PelgrinSlashUI.reset(&obj("Canvas/Sword/PelgrinSlashUI"));
        hub->nettrakpellixmanager.reset(&s);
        return s;
    }
    // Effects without the start-up log, with the Canvas/ prefix dropped.
    Lines trace(std::vector<std::string> kinds = {}) const {
        Lines out;
        for (std::string l : lines(std::move(kinds))) {
            // Erases the seven characters of the prefix until none is left, as a line may hold
            // more than one path. Each pass shortens the line, so the loop ends.
            for (std::size_t at; (at = l.find("Canvas/")) != std::string::npos;) l.erase(at, 7);
            out.push_back(l);
        }
        return out;
    }
    // Each explosion creates one sound copy, so the creation times of the copies stand for the
    // explosions.
    std::vector<double> explosions() const { return times("create", "VormExplosionSoundClone"); }

    OrvaSystem* hub;
};

// Compares the complete trace, so the order of effects within one toggle matters too. The loop
// sound follows each toggle by 1 s, also the one that switches the mode off: 0.5 gives 1.5 and 3
// gives 4.
TEST_F(ClockUpTest, TorvaneClockUpOnAndOffInOrder) {
    hub->Torvane = true;
    start();
    call_at(0.5, *hub, "ClockUp");
    call_at(3, *hub, "ClockUp");
    run_until(5);
    EXPECT_EQ(trace(), (Lines{
                           "0.500 bloom globalVolume enabled=true",
                           "0.500 show LoopHeader",
                           "0.500 show KillCountPanel",
                           "0.500 sprite ClockUpButton sprite=ClockOverSprite",
                           "0.500 sound.clip PunchSound clip=CounterPunchWithClockUp",
                           "0.500 sound.play ClockUpSound clip=ClockUpSound",
                           "0.500 hide WormPanel",
                           "1.500 sound.play ClockUpLoopSound clip=ClockUpLoopSound",
                           "3.000 bloom globalVolume enabled=false",
                           "3.000 hide KillCountPanel",
                           "3.000 hide LoopHeader",
                           "3.000 sprite ClockUpButton sprite=ClockUpSprite",
                           "3.000 sound.clip PunchSound clip=CounterPunch",
                           "3.000 sound.play ClockUpOverSound clip=ClockUpOverSound",
                           "3.000 show WormPanel",
                           "4.000 sound.play ClockUpLoopSound clip=ClockUpLoopSound",
                       }));
    EXPECT_EQ(errors(), 0u);
}

// Hits during clock-up sound the clock-up punch; the panel's text is not rewritten until
// the count changes.
TEST_F(ClockUpTest, HitsDuringClockUpUseTheClockUpPunchAndAreNotExplodedYet) {
    // The flag is needed for the sounds: without a character flag neither the toggle to clock-up
    // nor a hit plays one.
    hub->Torvane = true;
    start();
    call(*hub, "ClockUp");
    call(*hub, "KillCountAdd");
    EXPECT_EQ(trace({"sound.play", "text"}), (Lines{"0.000 sound.play ClockUpSound clip=ClockUpSound",
                                                    "0.000 text KillCountText text=x 1",
                                                    "0.000 sound.play PunchSound clip=CounterPunchWithClockUp"}));
    // Ten seconds without a second toggle: it is the clock-over that schedules the kill
    // processing, not the hit or the clock-up.
    run_until(10);
    EXPECT_TRUE(explosions().empty());
}

// One character flag with the effects expected from switching on and then off. The two lists are
// joined in that order, so their lines must be in the order in which they are recorded.
struct CharacterCase {
    const char* name;
    // A pointer to member, so one test body can set a different flag for each case; nullptr leaves
    // all flags false.
    bool OrvaSystem::*flag;
    Lines on;   // sounds (but the loop), rose and punch clip when switching on at 0
    Lines off;  // the same when switching off at 2
};

class ClockUpCharacterTest : public ClockUpTest, public ::testing::WithParamInterface<CharacterCase> {};

TEST_P(ClockUpCharacterTest, SoundsAndRoseOfTheCharacter) {
    if (GetParam().flag) hub->*GetParam().flag = true;
    start();
    call(*hub, "ClockUp");
    run_until(2);
    call(*hub, "ClockUp");
    Lines expected = GetParam().on;
    for (const auto& l : GetParam().off) expected.push_back(l);
    Lines got;
    // The kinds are matched by prefix: "sound." takes in both sound.clip and sound.play. The loop
    // sound is dropped because it is due at 1 s for a normal character and would stand between the
    // two halves in every case.
    for (const auto& l : trace({"sound.", "anim", "particle."}))
        if (l.find("ClockUpLoopSound") == std::string::npos) got.push_back(l);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(errors(), 0u);
}

const Lines kPunchOn{"0.000 sound.clip PunchSound clip=CounterPunchWithClockUp"};
// For the cases in which the punch clip is not swapped: Nettrak, the hyper flag alone, and no
// flag. The clock-over sound plays even there.
const Lines kOver{"2.000 sound.play ClockUpOverSound clip=ClockUpOverSound"};
const Lines kPunchOffOver{"2.000 sound.clip PunchSound clip=CounterPunch",
                          "2.000 sound.play ClockUpOverSound clip=ClockUpOverSound"};

// Torvane, Brontal and Lumeth behave alike, while Vespral differs in the clock-up sound only.
// Dunmere adds the rose: on clock-over its particle and animation lines come between the punch
// clip and the clock-over sound, hence the split use of kPunchOffOver.
INSTANTIATE_TEST_SUITE_P(
    Flags, ClockUpCharacterTest,
    ::testing::Values(
        CharacterCase{"Torvane", &OrvaSystem::Torvane,
                      {kPunchOn[0], "0.000 sound.play ClockUpSound clip=ClockUpSound"}, kPunchOffOver},
        CharacterCase{"Brontal", &OrvaSystem::Brontal,
                      {kPunchOn[0], "0.000 sound.play ClockUpSound clip=ClockUpSound"}, kPunchOffOver},
        CharacterCase{"Lumeth", &OrvaSystem::Lumeth,
                      {kPunchOn[0], "0.000 sound.play ClockUpSound clip=ClockUpSound"}, kPunchOffOver},
        CharacterCase{"Dunmere", &OrvaSystem::Dunmere,
                      {kPunchOn[0], "0.000 sound.play ClockUpSound clip=ClockUpSound",
                       "0.000 particle.lifetime RoseParticle lifetime=10000", "0.000 particle.speed RoseParticle speed=1",
                       "0.000 anim RoseAnim state=Rose Clock Up"},
                      {kPunchOffOver[0], "2.000 particle.lifetime RoseParticle lifetime=1000",
                       "2.000 particle.speed RoseParticle speed=50", "2.000 anim RoseAnim state=Rose Clock Over",
                       kPunchOffOver[1]}},
        CharacterCase{"Vespral", &OrvaSystem::Vespral,
                      {kPunchOn[0], "0.000 sound.play ClockUp2ndSound clip=ClockUp2ndSound"}, kPunchOffOver},
        CharacterCase{"Nettrak", &OrvaSystem::Nettrak, {"0.000 sound.play ClockUp2ndSound clip=ClockUp2ndSound"}, kOver},
        // The hyper flag comes on top of Torvane and chooses no sound of its own.
        CharacterCase{"TorvaneHyperAlone", &OrvaSystem::TorvaneHyper, {}, kOver},
        CharacterCase{"None", nullptr, {}, kOver}),
    [](const auto& info) { return std::string(info.param.name); });

// The three kills at 0.5, 1.5 and 2.0 are processed at 3 + 1.5 = 4.5 and explode 0.15 s apart, at
// 4.5, 4.65 and 4.8. The text changes to "x 0" with the first explosion, not after the last.
TEST_F(ClockUpTest, KillsExplodeOneAndAHalfSecondsAfterClockOverAndTheDisplayReadsZeroAtOnce) {
    hub->Torvane = true;
    start();
    call_at(0.5, *hub, "KillCountAdd");  // before clock-up: counted too
    call_at(1, *hub, "ClockUp");
    for (double t : {1.5, 2.0}) call_at(t, *hub, "KillCountAdd");
    call_at(3, *hub, "ClockUp");
    run_until(10);
    EXPECT_EQ(explosions(), (std::vector<double>{4.5, 4.65, 4.8}));
    // 0.15 s at 120 frames/s is 18 frames exactly.
    auto creates = effects("create", "VormExplosionSoundClone");
    // Stops the test before the indexing below if an explosion is missing.
    ASSERT_EQ(creates.size(), 3u);
    // 4.5 s at 120 frames/s is frame 540.
    EXPECT_EQ(creates[0].frame, 540);
    EXPECT_EQ(creates[1].frame - creates[0].frame, 18);
    EXPECT_EQ(creates[2].frame - creates[1].frame, 18);
    EXPECT_EQ(times("text", "Canvas/KillCountText", "text", Value("x 0")), std::vector<double>{4.5});
    EXPECT_EQ(effects("particle.play", "Canvas/Boom").size(), 3u);
    EXPECT_EQ(hub->KillCount, 0);
}

TEST_F(ClockUpTest, ClockOverWithoutKillsExplodesNothing) {
    start();
    call(*hub, "ClockUp");
    call(*hub, "ClockUp");
    run_until(5);
    EXPECT_TRUE(explosions().empty());
    // With a count of 0 the text is not written at all, not even as "x 0".
    EXPECT_TRUE(effects("text").empty());
}

TEST_F(ClockUpTest, AStoredCountAboveTenExplodesTenMonsters) {
    // Set directly, because KillCountAdd stops at 10 and could not reach this value.
    hub->KillCount = 12;
    start();
    call(*hub, "ClockUp");
    call(*hub, "ClockUp");
    // Long enough for the whole series: the tenth explosion comes at 1.5 + 9 × 0.15 = 2.85 s.
    run_until(5);
    EXPECT_EQ(explosions().size(), 10u);
    EXPECT_EQ(trace({"text"}), Lines{"1.500 text KillCountText text=x 0"});
}

// Nothing cancels the pending processing: it explodes the kills counted so far in the
// middle of the next clock-up, and the count starts again from 0.
TEST_F(ClockUpTest, AClockUpWithinTheDelayStillExplodesThePendingKills) {
    hub->Torvane = true;
    start();
    call_at(0, *hub, "ClockUp");
    call_at(0.2, *hub, "KillCountAdd");
    // Clock-over with one kill counted; its processing is due at 0.5 + 1.5 = 2.0.
    call_at(0.5, *hub, "ClockUp");
    call_at(1, *hub, "ClockUp");  // on again before the kills are processed at 2.0
    // Raises the count to 2 before the processing reads it, so two explosions follow at 2.0 and
    // 2.15 and not one.
    call_at(1.5, *hub, "KillCountAdd");
    run_until(3);
    EXPECT_TRUE(hub->IsClockUp);
    EXPECT_EQ(explosions(), (std::vector<double>{2.0, 2.15}));
    EXPECT_EQ(trace({"text"}), (Lines{"0.200 text KillCountText text=x 1", "1.500 text KillCountText text=x 2",
                                      "2.000 text KillCountText text=x 0"}));
}

TEST_F(ClockUpTest, EachToggleSchedulesOneMoreLoopSound) {
    start();
    call_at(0, *hub, "ClockUp");
    call_at(0.5, *hub, "ClockUp");
    run_until(3);
    EXPECT_EQ(times("sound.play", "Canvas/ClockUpLoopSound"), (std::vector<double>{1.0, 1.5}));
    EXPECT_TRUE(effects("sound.stop").empty());
}

// The hyper wait is read when a loop run starts: a run started before the flag came keeps 1 s.
TEST_F(ClockUpTest, HyperFormWaitsSixAndAHalfSecondsFromTheNextToggle) {
    hub->Torvane = true;
    start();
    call_at(0, *hub, "ClockUp");
    run_until(0.5);
    // Set while the first run is waiting, which still plays at 1.0. The toggles at 2 and 3 read
    // the flag and wait 6.5 s each, giving 8.5 and 9.5.
    hub->TorvaneHyper = true;
    call_at(2, *hub, "ClockUp");
    call_at(3, *hub, "ClockUp");
    run_until(12);
    EXPECT_EQ(times("sound.play", "Canvas/ClockUpLoopSound"), (std::vector<double>{1.0, 8.5, 9.5}));
    // 8.5 s at 120 frames/s is frame 1020.
    EXPECT_EQ(effects("sound.play", "Canvas/ClockUpLoopSound")[1].frame, 1020);
}

TEST_F(ClockUpTest, WithoutABloomEffectTheModeWorksWithoutTheGlow) {
    // Has to come before start(), since the hub looks for the bloom in its start hook.
    scene->find("Canvas/globalVolume")->find_component<ts::PostProcessVolume>()->hasBloom = false;
    hub->Torvane = true;
    start();
    call_at(0.5, *hub, "ClockUp");
    call_at(1, *hub, "KillCountAdd");
    call_at(2, *hub, "ClockUp");
    run_until(5);
    EXPECT_TRUE(effects("bloom").empty());
    EXPECT_EQ(explosions(), std::vector<double>{3.5});
    // The error is logged once, at start-up; the two toggles do not repeat it.
    EXPECT_EQ(log_lines("error"), Lines{"ไม่พบเอฟเฟกต์ Bloom ในโปรไฟล์ Post Processing"});
}

// One starting state of IsFinisherSlash, which decides whether the clock-over clears the sword's
// flags.
struct SwordCase {
    const char* name;
    bool finisher_slash;
    bool cleared;  // IsPelgrinSlash, IsTailSet, IsFinisherSlash
};

class ClockOverSwordTest : public ClockUpTest, public ::testing::WithParamInterface<SwordCase> {};

// The reset clears three flags only after a clock-up slash; the charge itself survives.
// The slash panel is hidden either way.
TEST_P(ClockOverSwordTest, ResetsTheSwordOnlyAfterAClockUpSlash) {
    hub->Nettrak = true;
    NettrakPellixController& s = sword();
    // IsSlash is the charge that has to survive the reset; the other two show whether the reset
    // cleared anything.
    s.IsSlash = s.IsPelgrinSlash = s.IsTailSet = true;
    s.IsFinisherSlash = GetParam().finisher_slash;
    start();
    call(*hub, "ClockUp");
    call(*hub, "ClockUp");
    EXPECT_EQ(s.IsPelgrinSlash, !GetParam().cleared);
    EXPECT_EQ(s.IsTailSet, !GetParam().cleared);
    // Holds in both cases for different reasons: the reset clears it in one, and in the other it
    // was false from the start.
    EXPECT_FALSE(s.IsFinisherSlash);
    EXPECT_TRUE(s.IsSlash);
    EXPECT_EQ(trace({"hide"}).back(), "0.000 hide Sword/PelgrinSlashUI");
    EXPECT_EQ(errors(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Pending, ClockOverSwordTest,
                         ::testing::Values(SwordCase{"FinisherSlashMade", true, true},
                                           SwordCase{"NoFinisherSlash", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// IsFinisherSlash is set, which would make a Nettrak clock-over clear all three flags. With
// Torvane they stay, while the slash panel is hidden all the same.
TEST_F(ClockUpTest, OnlyTheNettrakCharacterResetsTheSword) {
    hub->Torvane = true;
    NettrakPellixController& s = sword();
    s.IsPelgrinSlash = s.IsTailSet = s.IsFinisherSlash = true;
    start();
    call(*hub, "ClockUp");
    call(*hub, "ClockUp");
    EXPECT_TRUE(s.IsPelgrinSlash && s.IsTailSet && s.IsFinisherSlash);
    EXPECT_TRUE(has(0, "hide", "Canvas/Sword/PelgrinSlashUI"));
}

// A Nettrak scene without a sword controller still completes its clock-over.
TEST_F(ClockUpTest, NettrakClockOverWithoutASwordControllerCompletes) {
    hub->Nettrak = true;
    start();
    call(*hub, "ClockUp");
    // Gives the delayed processing something to do, so the explosion at 1.5 proves that the
    // clock-over got as far as scheduling it.
    call(*hub, "KillCountAdd");
    call(*hub, "ClockUp");
    run_until(3);
    EXPECT_EQ(errors(), 0u);
    EXPECT_TRUE(has(0, "sound.play", "Canvas/ClockUpOverSound"));
    EXPECT_TRUE(has(0, "show", "Canvas/WormPanel"));
    EXPECT_EQ(explosions(), std::vector<double>{1.5});
}

}  // namespace
