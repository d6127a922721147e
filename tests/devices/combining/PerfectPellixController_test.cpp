// The combining gadget: modes, summoned gadgets, clip and finisher choice, powers and the
// maximum finisher, checked on the trace to the frame at 120 frames per second.
#include <cstdio>
#include <string>
#include <vector>

#include "devices/combining/PerfectPellixController.h"
#include "platform/image.h"
#include "support/scene_fixture.h"

namespace {

using Lines = std::vector<std::string>;

constexpr const char* kBase = "Canvas/PerfectPellix/";

// The hub on Canvas/Orva and the controller on Canvas/PerfectPellix with one stand-in per
// reference field, named after the field (a sound source plays a clip of its own name).
// Fields are assigned through the binding table, so a misspelt scene name shows here.
class PerfectPellixTest : public ts::testing::SceneTest {
protected:
    PerfectPellixTest() {
        hub = &add<OrvaSystem>("Canvas/Orva");
        hub->globalVolume.reset(&add<ts::PostProcessVolume>("Global Volume"));
        auto& boom = add<ts::ParticleEmitter>("Canvas/Orva/VormExplosion");
        hub->VormExplosionParticle = ts::List<ts::Ref<ts::ParticleEmitter>>({ts::Ref<ts::ParticleEmitter>(&boom)});
        hub->VormExplosionChances = ts::List<float>({1.0f});
        hub->VormExplosionSound.reset(&add<ts::SoundSource>("Canvas/Orva/VormExplosionSound"));
        hub->VormExplosionSound->clip.reset(&clip("VormExplosionSound"));
        ctrl = &add<PerfectPellixController>("Canvas/PerfectPellix");
        stand_ins(*ctrl, kBase, {{"OrvaSystem", "Canvas/Orva"}});
    }

    // Queues calls on the controller at the given times, then plays on to `until`.
    void play(std::vector<std::pair<double, const char*>> inputs, double until) {
        if (!started_) start();
        started_ = true;
        for (const auto& [at, op] : inputs) call_at(at, *ctrl, op);
        run_until(until);
    }

    // Effects from `from` to `to`, one line each: "0.250 sound.play GunMode". Targets lose
    // their Canvas/PerfectPellix/ or Canvas/Orva/ prefix; a sound's clip is left out when
    // it is named after its source. Logs other than errors are left out (the stand-in
    // players declare no states).
    Lines timeline(double from, double to = 1e9) const {
        Lines out;
        for (auto& line : SceneTest::timeline({kBase, "Canvas/Orva/"}, from, to))
            if (line.find(" log.info ") == std::string::npos) out.push_back(std::move(line));
        return out;
    }
    std::vector<std::int64_t> frames(std::string_view kind, const std::string& field, std::string_view key = {},
                                     const ts::Value& value = {}) const {
        const auto k = ts::testing::kind_named(kind);
        std::vector<std::int64_t> out;
        for (const auto& e : effects())
            if (e.kind == k && (e.target == kBase + field || e.target == field) &&
                (key.empty() || (e.get(key) && *e.get(key) == value)))
                out.push_back(e.frame);
        return out;
    }
    // The clip last put on a source up to now, or "" when none was.
    std::string last_clip(const std::string& source) const {
        std::string clip;
        for (const auto& e : effects("sound.clip", kBase + source)) clip = e.text("clip");
        return clip;
    }

    OrvaSystem* hub;
    PerfectPellixController* ctrl;
    bool started_ = false;
};

using F = std::vector<std::int64_t>;

TEST_F(PerfectPellixTest, FirstSwitchSelectsGunModeAndTwoSwitchesInsideAQuarterSecondBothSpeak) {
    play({{1, "SwipMode"}, {1.1, "SwipMode"}, {3, "SwipMode"}}, 4);
    EXPECT_EQ(timeline(0.5), (Lines{
                                 // to gun mode: the control now shows blade mode, the next choice
                                 "1.000 anim HyperPellixTopWing Perfect Pellix Top Wing Close",
                                 "1.000 anim HyperPellixUnderWing Perfect Pellix Under Wing Close",
                                 "1.000 anim HyperPellixHandle Perfect Pellix Handle Gun Mode",
                                 "1.000 anim PerfectPellixPosition Perfect Pellix Gun Mode Position",
                                 "1.000 sprite SwipModeImg BladeModeSprite",
                                 "1.000 sound.play Set",
                                 "1.000 sound.clip GunShot TorvaneShot",
                                 // to blade mode before the gun voice has come
                                 "1.100 anim HyperPellixTopWing Perfect Pellix Top Wing Open",
                                 "1.100 anim HyperPellixUnderWing Perfect Pellix Under Wing Open",
                                 "1.100 anim HyperPellixHandle Perfect Pellix Handle Blade Mode",
                                 "1.100 anim PerfectPellixPosition Perfect Pellix Blade Mode Position",
                                 "1.100 sprite SwipModeImg GunModeSprite",
                                 "1.100 sound.play Set",
                                 "1.100 sound.clip BladeSlash TorvaneHit",
                                 // each voice a quarter second after its own switch
                                 "1.250 sound.play GunMode",
                                 "1.350 sound.play BladeMode",
                                 // and back to gun mode
                                 "3.000 anim HyperPellixTopWing Perfect Pellix Top Wing Close",
                                 "3.000 anim HyperPellixUnderWing Perfect Pellix Under Wing Close",
                                 "3.000 anim HyperPellixHandle Perfect Pellix Handle Gun Mode",
                                 "3.000 anim PerfectPellixPosition Perfect Pellix Gun Mode Position",
                                 "3.000 sprite SwipModeImg BladeModeSprite",
                                 "3.000 sound.play Set",
                                 "3.000 sound.clip GunShot TorvaneShot",
                                 "3.250 sound.play GunMode",
                             }));
    EXPECT_EQ(frames("sound.play", "GunMode"), (F{150, 390}));
    EXPECT_EQ(frames("sound.play", "BladeMode"), F{162});
    EXPECT_EQ(errors(), 0u);
}

// Each gadget's arrival and removal, from the table of what differs between the three.
struct Gadget {
    const char* name;     // Vespral, Marrox, Nettrak
    const char* state;    // its own state on the flying player
    Lines extra;          // "player state" played after it in the first step
};

class SummonTest : public PerfectPellixTest, public ::testing::WithParamInterface<Gadget> {};

TEST_P(SummonTest, ArrivesInOneSecondAndLeavesAtOnce) {
    const Gadget& g = GetParam();
    const std::string n = g.name;
    const char* setup = nullptr;
    for (const char* op : {"VespralPellixSetUp", "MarroxPellixSetUp", "NettrakPellixSetUp"})
        if (std::string(op).rfind(n, 0) == 0) setup = op;
    play({{0.5, "SwipMode"}, {1, setup}, {4, setup}}, 6);

    auto named = [&n](std::string line) {
        for (auto at = line.find("{}"); at != std::string::npos; at = line.find("{}")) line.replace(at, 2, n);
        return line;
    };
    // The attached flag counts from the press, so the shot clip changes at once.
    Lines want{named("1.000 sound.clip GunShot ") + (n == "Nettrak" ? "TorvaneShot" : n + "Shot"),
               named("1.000 show {}PellixAnim"), "1.000 sound.play VespralFlySound",
               named("1.000 anim {}PellixAnim ") + g.state};
    for (const auto& e : g.extra) want.push_back("1.000 anim " + e);
    for (const char* l : {"1.000 hide {}Bomb", "1.000 sprite {}PellixSetImg {}PellixRemoveSprite",
                          // attached one second later
                          "2.000 show {}Bomb", "2.000 sound.stop VespralFlySound", "2.000 anim {}Bomb White Bomb",
                          "2.000 hide {}PellixAnim", "2.000 show {}PellixSet", "2.000 sound.play Set",
                          "2.000 show {}Wave", "2.000 anim {}Wave Perfect Pellix Set Wave",
                          // removed
                          "4.000 hide {}PellixSet", "4.000 anim {}Bomb White Bomb", "4.000 hide {}Wave",
                          "4.000 sound.clip GunShot TorvaneShot", "4.000 sound.play PellixRemover",
                          "4.000 sprite {}PellixSetImg {}PellixSetSprite"})
        want.push_back(named(l));
    EXPECT_EQ(timeline(0.9), want);
    EXPECT_EQ(frames("show", n + "PellixSet"), F{240});
    EXPECT_EQ(errors(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    ThreeGadgets, SummonTest,
    ::testing::Values(Gadget{"Vespral", "The Vespral Pellix Set", {"VespralWingL The Vespral Wing L Fly", "VespralWingR The Vespral Wing R Fly"}},
                      Gadget{"Marrox", "Marrox Pellix Set", {}},
                      Gadget{"Nettrak", "Nettrak Pellix Set",
                             {"NettrakLeg1 Nettrak Leg 1", "NettrakLeg2 Nettrak Leg 2", "NettrakLeg3 Nettrak Leg 3",
                              "NettrakLeg4 Nettrak Leg 4", "NettrakTail Nettrak Tail"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Kept as the gadget does it: the arrival runs on after a removal in its first second,
// so the attached look comes back while the flags and the control say detached.
TEST_F(PerfectPellixTest, ARemovalDuringTheArrivalLetsItsSecondStepRun) {
    play({{0.5, "SwipMode"}, {1, "VespralPellixSetUp"}, {1.5, "VespralPellixSetUp"}}, 3);
    EXPECT_EQ(timeline(1.5), (Lines{
                                 "1.500 hide VespralPellixSet",
                                 "1.500 anim VespralBomb White Bomb",
                                 "1.500 hide VespralWave",
                                 "1.500 sound.clip GunShot TorvaneShot",
                                 "1.500 sound.play PellixRemover",
                                 "1.500 sprite VespralPellixSetImg VespralPellixSetSprite",
                                 "2.000 show VespralBomb",
                                 "2.000 sound.stop VespralFlySound",
                                 "2.000 anim VespralBomb White Bomb",
                                 "2.000 hide VespralPellixAnim",
                                 "2.000 show VespralPellixSet",
                                 "2.000 sound.play Set",
                                 "2.000 show VespralWave",
                                 "2.000 anim VespralWave Perfect Pellix Set Wave",
                             }));
    EXPECT_FALSE(ctrl->IsVespralPellix);
    EXPECT_FALSE(ctrl->IsVespralPellixSet);
    // Detached as far as the sounds go: the shot keeps the Torvane clip.
    play({{3.5, "Active"}}, 3.6);
    EXPECT_EQ(timeline(3.5), Lines{"3.500 sound.play GunShot TorvaneShot"});
    // The next press summons again.
    play({{4, "VespralPellixSetUp"}}, 4.1);
    EXPECT_TRUE(has(4, "sound.clip", std::string(kBase) + "GunShot", "clip", "VespralShot"));
}

// Which clip the plain shot or slash gets: bee before dragonfly; the scorpion brings none.
struct ClipCase {
    bool blade;
    std::vector<const char*> summons;
    const char* clip;
};

class ClipChoiceTest : public PerfectPellixTest, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(ClipChoiceTest, TheSourceOfTheModeGetsTheClipOfTheFirstAttachedGadget) {
    const ClipCase& c = GetParam();
    std::vector<std::pair<double, const char*>> in{{0.1, "SwipMode"}};
    if (c.blade) in.push_back({0.2, "SwipMode"});
    double t = 0.5;
    for (const char* s : c.summons) in.push_back({t += 0.1, s});
    in.push_back({2, "Active"});
    play(in, 2.1);
    const std::string source = c.blade ? "BladeSlash" : "GunShot";
    EXPECT_EQ(last_clip(source), c.clip);
    EXPECT_EQ(timeline(2), Lines{"2.000 sound.play " + source + " " + c.clip});
    // The other mode's source keeps what it was last given.
    EXPECT_EQ(last_clip(c.blade ? "GunShot" : "BladeSlash"), c.blade ? "TorvaneShot" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClipChoiceTest,
    ::testing::Values(ClipCase{false, {}, "TorvaneShot"}, ClipCase{true, {}, "TorvaneHit"},
                      ClipCase{false, {"VespralPellixSetUp"}, "VespralShot"},
                      ClipCase{true, {"VespralPellixSetUp"}, "VespralHit"},
                      ClipCase{false, {"MarroxPellixSetUp"}, "MarroxShot"},
                      ClipCase{true, {"MarroxPellixSetUp"}, "MarroxHit"},
                      ClipCase{false, {"NettrakPellixSetUp"}, "TorvaneShot"},
                      ClipCase{true, {"NettrakPellixSetUp"}, "TorvaneHit"},
                      ClipCase{false, {"MarroxPellixSetUp", "VespralPellixSetUp"}, "VespralShot"},
                      ClipCase{true, {"NettrakPellixSetUp", "MarroxPellixSetUp"}, "MarroxHit"},
                      ClipCase{false, {"NettrakPellixSetUp", "MarroxPellixSetUp", "VespralPellixSetUp"}, "VespralShot"}));

TEST_F(PerfectPellixTest, RemovingAGadgetChangesOnlyTheCurrentSourceAtOnce) {
    play({{0.1, "SwipMode"},
          {0.2, "VespralPellixSetUp"},
          {0.3, "MarroxPellixSetUp"},
          {0.4, "SwipMode"},  // blade: the slash takes the bee clip, the shot keeps it too
          {2, "VespralPellixSetUp"},
          {2.5, "Active"}},
         2.6);
    EXPECT_EQ(last_clip("GunShot"), "VespralShot");
    EXPECT_TRUE(has(2, "sound.clip", std::string(kBase) + "BladeSlash", "clip", "MarroxHit"));
    EXPECT_TRUE(has(2, "sound.play", std::string(kBase) + "PellixRemover"));
    EXPECT_EQ(timeline(2.5), Lines{"2.500 sound.play BladeSlash MarroxHit"});
}

// The per-gadget finisher sound: from the mode (gun, or the sword sources otherwise) and
// the one attached gadget; silent with two or more.
struct FinisherCase {
    int switches;  // 0: no mode, 1: gun, 2: blade
    std::vector<const char*> summons;
    const char* sound;  // "" for none
};

class FinisherChoiceTest : public PerfectPellixTest, public ::testing::WithParamInterface<FinisherCase> {};

TEST_P(FinisherChoiceTest, PlaysTheFinisherOfTheModeAndTheAttachedGadget) {
    const FinisherCase& c = GetParam();
    std::vector<std::pair<double, const char*>> in;
    for (int i = 0; i < c.switches; ++i) in.push_back({0.1 * (i + 1), "SwipMode"});
    double t = 0.5;
    for (const char* s : c.summons) in.push_back({t += 0.1, s});
    in.push_back({2, "ShotFinisher"});
    play(in, 2.1);
    EXPECT_EQ(timeline(2), std::string(c.sound).empty() ? Lines{} : Lines{"2.000 sound.play " + std::string(c.sound)});
}

INSTANTIATE_TEST_SUITE_P(
    Table, FinisherChoiceTest,
    ::testing::Values(FinisherCase{1, {}, "TorvaneGunModeFinisher"}, FinisherCase{2, {}, "TorvaneSwordModeFinisher"},
                      FinisherCase{0, {}, "TorvaneSwordModeFinisher"},
                      FinisherCase{1, {"VespralPellixSetUp"}, "VespralGunModeFinisher"},
                      FinisherCase{2, {"VespralPellixSetUp"}, "VespralSwordModeFinisher"},
                      FinisherCase{1, {"MarroxPellixSetUp"}, "MarroxGunModeFinisher"},
                      FinisherCase{0, {"MarroxPellixSetUp"}, "MarroxSwordModeFinisher"},
                      FinisherCase{1, {"NettrakPellixSetUp"}, "NettrakGunModeFinisher"},
                      FinisherCase{2, {"NettrakPellixSetUp"}, "NettrakSwordModeFinisher"},
                      FinisherCase{1, {"VespralPellixSetUp", "MarroxPellixSetUp"}, ""},
                      FinisherCase{2, {"MarroxPellixSetUp", "NettrakPellixSetUp"}, ""},
                      FinisherCase{0, {"VespralPellixSetUp", "MarroxPellixSetUp", "NettrakPellixSetUp"}, ""}));

TEST_F(PerfectPellixTest, ShotFinisherIgnoresThePowers) {
    play({{0.1, "SwipMode"}, {0.2, "TorvanePower"}, {0.3, "VespralPower"}, {0.4, "MarroxPower"}, {0.5, "NettrakPower"},
          {1, "ShotFinisher"}, {2.5, "Active"}},
         2.6);
    EXPECT_EQ(timeline(1, 1), Lines{"1.000 sound.play TorvaneGunModeFinisher"});
    // Still armed: the trigger fires the maximum finisher.
    EXPECT_TRUE(has(2.5, "sound.play", std::string(kBase) + "MaximumHyperCyclone"));
}

// The four powers in any order arm the device at the fourth press; the trigger at 3 s
// fires the finisher of the mode, and the charge ends in one explosion 5.65 s later.
class PowerOrderTest : public PerfectPellixTest, public ::testing::WithParamInterface<std::vector<const char*>> {};

TEST_P(PowerOrderTest, FourPowersArmTheMaximumFinisher) {
    const auto& order = GetParam();
    std::vector<std::pair<double, const char*>> in{{0.1, "SwipMode"}};
    for (std::size_t i = 0; i < order.size(); ++i) in.push_back({0.2 + 0.2 * static_cast<double>(i), order[i]});
    in.push_back({3, "Active"});
    play(in, 10);
    // Each press plays its own voice; only the fourth reaches the combination voice, 1.5 s on.
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::string voice = std::string(order[i]) + "Sound";
        EXPECT_TRUE(has(0.2 + 0.2 * static_cast<double>(i), "sound.play", kBase + voice)) << voice;
    }
    EXPECT_EQ(frames("sound.play", "AllPellixCombineSound"), F{96 + 180});
    EXPECT_EQ(timeline(3), (Lines{
                               "3.000 sound.play MaximumHyperCyclone",
                               "3.000 hide Wave1", "3.000 hide Wave2", "3.000 hide Wave3", "3.000 hide Wave4",
                               "3.000 hide Wave5", "3.000 hide WaveBomb",
                               "3.000 show Wave1", "3.000 show Wave2", "3.000 show Wave3", "3.000 show Wave4",
                               "3.000 show Wave5", "3.000 show WaveBomb",
                               "5.500 anim Wave1 Charge Wave",
                               "5.850 anim Wave2 Charge Wave",
                               "6.200 anim Wave3 Charge Wave",
                               "6.550 anim Wave4 Charge Wave",
                               "6.900 anim Wave5 Charge Wave",
                               "8.150 anim WaveBomb Perfect Pellix Set Wave",
                               "8.650 show VormExplosion",
                               "8.650 particle.stop VormExplosion",
                               "8.650 particle.play VormExplosion",
                               "8.650 create VormExplosionSoundClone",
                               "8.650 sound.clip VormExplosionSoundClone VormExplosionSound",
                               "8.650 sound.volume VormExplosionSoundClone VormExplosionSound 1",
                               "8.650 sound.pitch VormExplosionSoundClone VormExplosionSound 1",
                               "8.650 sound.blend VormExplosionSoundClone VormExplosionSound 0",
                               "8.650 sound.play VormExplosionSoundClone VormExplosionSound",
                           }));
    EXPECT_EQ(frames("anim", "Wave1"), F{660});
    EXPECT_EQ(frames("anim", "Wave2"), F{702});
    EXPECT_EQ(frames("anim", "Wave3"), F{744});
    EXPECT_EQ(frames("anim", "Wave4"), F{786});
    EXPECT_EQ(frames("anim", "Wave5"), F{828});
    EXPECT_EQ(frames("anim", "WaveBomb"), F{978});
    EXPECT_EQ(frames("create", "VormExplosionSoundClone"), F{1038});
    // Disarmed with no powers: the next trigger is a plain shot.
    play({{10.5, "Active"}}, 10.6);
    EXPECT_EQ(timeline(10.5), Lines{"10.500 sound.play GunShot TorvaneShot"});
}

INSTANTIATE_TEST_SUITE_P(
    Orders, PowerOrderTest,
    ::testing::Values(std::vector<const char*>{"TorvanePower", "VespralPower", "MarroxPower", "NettrakPower"},
                      std::vector<const char*>{"NettrakPower", "MarroxPower", "VespralPower", "TorvanePower"},
                      std::vector<const char*>{"MarroxPower", "TorvanePower", "NettrakPower", "VespralPower"}));

TEST_F(PerfectPellixTest, OnePowerFourTimesDoesNotArm) {
    play({{0.1, "SwipMode"}, {0.2, "MarroxPower"}, {0.4, "MarroxPower"}, {0.6, "MarroxPower"}, {0.8, "MarroxPower"},
          {3, "Active"}},
         5);
    EXPECT_EQ(frames("sound.play", "MarroxPowerSound"), (F{24, 48, 72, 96}));
    EXPECT_EQ(frames("sound.play", "AllPellixCombineSound"), F{});
    EXPECT_EQ(timeline(3), Lines{"3.000 sound.play GunShot TorvaneShot"});
}

TEST_F(PerfectPellixTest, EachPowerWhileArmedSpeaksTheCombinationAgain) {
    play({{0.1, "SwipMode"}, {0.2, "TorvanePower"}, {0.3, "VespralPower"}, {0.4, "MarroxPower"}, {0.5, "NettrakPower"},
          {1, "VespralPower"}, {1.2, "TorvanePower"}},
         3);
    EXPECT_EQ(frames("sound.play", "AllPellixCombineSound"), (F{60 + 180, 120 + 180, 144 + 180}));
}

// Before any mode is chosen the trigger does nothing, and an armed device stays armed;
// the finisher then takes the mode in force at the trigger.
TEST_F(PerfectPellixTest, ActiveWithNoModeDoesNothingAndKeepsTheDeviceArmed) {
    play({{0.2, "TorvanePower"}, {0.3, "VespralPower"}, {0.4, "MarroxPower"}, {0.5, "NettrakPower"}, {1, "Active"}}, 1.1);
    EXPECT_EQ(timeline(1), Lines{});
    play({{2, "SwipMode"}, {2.1, "SwipMode"}, {3, "Active"}}, 3.1);
    EXPECT_EQ(timeline(3, 3).front(), "3.000 sound.play MaximumHyperTyphoon");
    EXPECT_EQ(frames("sound.play", "BladeSlash"), F{});
    EXPECT_EQ(frames("sound.play", "GunShot"), F{});
}

// A second finisher while the first charge runs starts another charge beside it: the
// waves go off and on at once, and each charge ends in its own explosion.
TEST_F(PerfectPellixTest, ChargesOverlapAndEachExplodesOneMonster) {
    std::vector<std::pair<double, const char*>> in{{0.1, "SwipMode"}};
    for (double start : {0.2, 2.2})
        for (const char* p : {"TorvanePower", "VespralPower", "MarroxPower", "NettrakPower"}) in.push_back({start += 0.1, p});
    in.push_back({1, "Active"});
    in.push_back({3, "Active"});
    play(in, 10);
    EXPECT_EQ(frames("sound.play", "MaximumHyperCyclone"), (F{120, 360}));
    EXPECT_EQ(frames("hide", "Wave3"), (F{120, 360}));
    EXPECT_EQ(frames("anim", "Wave1"), (F{420, 660}));
    EXPECT_EQ(frames("anim", "WaveBomb"), (F{738, 978}));
    EXPECT_EQ(frames("create", "VormExplosionSoundClone"), (F{798, 1038}));
}

// A missing hub stops only the last step of the charge, with one error naming the field.
TEST_F(PerfectPellixTest, AChargeWithoutAHubFaultsAtItsLastStepOnly) {
    ctrl->ORVA.reset();
    play({{0.1, "SwipMode"}, {0.2, "TorvanePower"}, {0.3, "VespralPower"}, {0.4, "MarroxPower"}, {0.5, "NettrakPower"},
          {1, "Active"}},
         8);
    EXPECT_EQ(frames("anim", "WaveBomb"), F{738});
    EXPECT_EQ(log_lines("error"),
              Lines{"scene fault in PerfectPellixController.Charge on Canvas/PerfectPellix: field ORVA is not set"});
    EXPECT_EQ(effects("create").size(), 0u);
}

}  // namespace
