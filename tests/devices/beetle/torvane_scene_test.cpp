// The shipped Torvane scene: played by touch from its scripts, every light and sound of
// the gadget, the clock-up mode and the hyper gadget comes at its frame at 120 frames
// per second, and every input operation is reachable through a control.
#include <fstream>
#include <set>
#include <sstream>

#include "app/commands.h"
#include "platform/button.h"
#include "platform/particle_emitter.h"
#include "platform/scene_loader.h"
#include "platform/script.h"
#include "platform/sound_source.h"
#include "support/scene_fixture.h"
#include "session/session_script.h"

namespace {

using ts::testing::source_file;

std::string read(const std::string& path) { return ts::testing::read_file(path); }

class TorvaneSceneTest : public ts::testing::SceneTest {
protected:
    void SetUp() override {
        auto loaded = ts::build_scene_from_file(engine, source_file("scenes/torvane.json"), "Torvane");
        ASSERT_TRUE(loaded.ok()) << loaded.error();
        auto parsed = ts::parse_script(read(source_file("scenes/torvane.play")), "torvane.play", *loaded.scene);
        ASSERT_TRUE(parsed.ok()) << parsed.errors.front();
        script = parsed.script;
        engine.replace_scene(std::move(loaded.scene));
        scene = engine.scene();
    }
    // Replaces the script with another one of the scene's.
    void use_script(const char* file) {
        auto parsed = ts::parse_script(read(source_file(file)), file, *scene);
        ASSERT_TRUE(parsed.ok()) << parsed.errors.front();
        script = parsed.script;
    }
    ts::Script script;
};

constexpr const char* kT = "Canvas/Torvane/";

std::string t(const char* rest) { return std::string(kT) + rest; }

TEST_F(TorvaneSceneTest, TheScriptPlaysTheWholeRoadToTheFrame) {
    for (const auto& in : script.inputs) EXPECT_EQ(in.kind, ts::ScriptInput::Kind::Click) << "line " << in.line;
    ts::session::queue_script(engine, script);
    run_until(45);
    using F = std::vector<std::int64_t>;
    const std::string main = t("TorvaniPellixMain");
    // Character at 0.5 s summons; catch at 1.5 s; transformation at 2.5 s.
    EXPECT_EQ(frames_of("show", "Canvas/Torvane"), F{60});
    EXPECT_EQ(frames_of("anim", main, "state", "Torvane Pellix Move"), F{60});
    EXPECT_EQ(frames_of("anim", main, "state", "Torvane Pellix Set"), F{180});
    EXPECT_EQ(frames_of("show", t("TorvaneBelt")), F{180 + 240});
    EXPECT_EQ(frames_of("anim", main, "state", "Torvane Pellix Move To Belt"), F{300});
    EXPECT_EQ(frames_of("button.enabled", t("TorvaneHorn"), "enabled", true), F{300});
    // Set 0.15 s after the transformation, and again at each horn press.
    EXPECT_EQ(frames_of("sound.play", t("Sounds/Set")), (F{318, 1440, 1680, 3240, 3600, 4920}));
    // LED blinks 0.3 s (36 frames, not 37) and 0.6 s after the transformation and after
    // the half cast-off at 12 s; the transformation wave at 8 s.
    EXPECT_EQ(frames_of("anim", t("TorvaniPellixMain/TorvaneLEDLeft"), "state", "Torvane Henshin Light"), (F{336, 1476}));
    EXPECT_EQ(frames_of("anim", t("TorvaniPellixMain/TorvaneLEDCenter"), "state", "Torvane Henshin Light"), (F{372, 1512}));
    EXPECT_EQ(frames_of("anim", t("HenshinWave")), F{1260});
    EXPECT_EQ(frames_of("anim", t("TorvaniPellixMain/TorvaneLEDCenter"), "state", "Pellix LED Active"), F{1260});
    // The punch at 4 s counts a kill with the Torvane punch sound.
    EXPECT_EQ(frames_of("sound.play", "Canvas/ORVA/PunchSound"), F{480});
    EXPECT_EQ(frames_of("text", "Canvas/ORVA/KillCountPanel/KillCountText", "text", "x 1"), F{480});
    // Half cast-off lights from 12 s; cast off at 14 s with its waves.
    const std::string header = t("CastOffLightingHeader");
    EXPECT_EQ(frames_of("show", header), (F{1470, 3624}));
    EXPECT_EQ(frames_of("show", header + "/TorvaneCastOffLight1"), F{1710});
    EXPECT_EQ(frames_of("show", header + "/TorvaneCastOffLight3"), (F{2022, 2262, 2382}));
    EXPECT_EQ(frames_of("hide", header + "/TorvaneCastOffLight3"), F{2562});
    EXPECT_EQ(frames_of("hide", header), (F{2562, 3240}));
    EXPECT_EQ(frames_of("anim", t("CastOffWave")), F{1896});
    EXPECT_EQ(frames_of("anim", t("PelgrinFormWave")), F{2136});
    // The cast-off loop sits under the hub's loop header, which the cast off at 14 s hid:
    // both plays find it hidden, so it never sounds on this road.
    EXPECT_EQ(frames_of("sound.play", "Canvas/ORVA/LoopHeader/TorvaneCastOffLoop"), (F{2160, 2400}));
    EXPECT_EQ(frames_of("show", "Canvas/ORVA/ClockUpButton"), F{1680});
    // Numbers, ready at 27 s (announcement 1.5 s later), finisher at 30 s.
    EXPECT_EQ(frames_of("anim", t("TorvaniPellixMain/TorvaneLED"), "state", "Three LED"), F{3120});
    EXPECT_EQ(times("log.info", "Canvas/Torvane/TorvaneController", "message", "Ready Kick"), std::vector<double>{27});
    EXPECT_EQ(frames_of("sound.play", t("Sounds/TorvanePelgrinKickVoice")), F{3420});
    EXPECT_EQ(times("log.info", "Canvas/Torvane/TorvaneController", "message", "Pelgrin Kick"), std::vector<double>{30});
    EXPECT_EQ(frames_of("anim", header + "/TorvanePelgrinKickLight1"), F{3624});
    // One monster explodes 7.3 s after the finisher; its sound copy goes 5 s later.
    EXPECT_EQ(frames_of("create", "VormExplosionSoundClone"), F{4476});
    EXPECT_EQ(frames_of("sound.play", "VormExplosionSoundClone", "clip", "VormExplosionSound"), F{4476});
    EXPECT_EQ(frames_of("destroy", "VormExplosionSoundClone"), F{5076});
    EXPECT_EQ(effects("particle.play").size(), 1u);
    // Put on at 41 s.
    EXPECT_EQ(frames_of("sound.play", t("Sounds/PutOn")), F{4920});
    EXPECT_EQ(log_lines_except("warn", "Ads"), std::vector<std::string>{});
    EXPECT_EQ(log_lines_except("error", "Ads"), std::vector<std::string>{});
    EXPECT_EQ(log_lines_except("info", "Ads").front(), "เจอ Bloom แล้ว");
}

// The hint line follows the road, one frame after each step's state; the light waves
// show only while they play; the explosion emitter bursts once.
TEST_F(TorvaneSceneTest, TheHintLineTellsEachNextStepAndTheWavesShowOnlyWhilePlaying) {
    ts::session::queue_script(engine, script);
    run_until(45);
    using F = std::vector<std::int64_t>;
    const std::string h = "Canvas/Hint/";
    for (const auto& [hint, frames] : std::vector<std::pair<std::string, F>>{{"HintCatch", {61}},
                                                                             {"HintTransform", {181}},
                                                                             {"HintHorn", {301}},
                                                                             {"HintCastOff", {1441}},
                                                                             {"HintNumbers", {1681}},
                                                                             {"HintHornAgain", {3241, 4921}},
                                                                             {"HintKicked", {3601}}})
        EXPECT_EQ(frames_of("show", h + hint), frames) << hint;
    EXPECT_EQ(frames_of("hide", h + "HintChoose").front(), 61);
    EXPECT_EQ(frames_of("hide", "Canvas/CharacterPanel"), F{60});
    // The transformation wave at 10.5 s shows its picture for its 1.5 s.
    EXPECT_EQ(frames_of("show", t("HenshinWave/TorvaneHenshinWaveLightImg")), F{1261});
    EXPECT_EQ(frames_of("hide", t("HenshinWave/TorvaneHenshinWaveLightImg")), F{1441});
    const auto* emitter = scene->find("Canvas/ORVA/VormExplosion1")->find_component<ts::ParticleEmitter>();
    EXPECT_FALSE(emitter->loop);
}

// The page only sends touches, so each input operation needs a control whose click list calls it.
TEST_F(TorvaneSceneTest, EveryInputOperationHasAControl) {
    const std::set<std::string> wired = wired_controls();
    for (const char* op : {"TorvanePellixController.TorvanePellyx", "TorvanePellixController.MoveHenshin",
                           "TorvanePellixController.HornActive", "TorvanePellixController.One",
                           "TorvanePellixController.Two", "TorvanePellixController.Three", "OrvaSystem.KillCountAdd",
                           "OrvaSystem.ClockUp", "HyperPellixController.HyperSelecter",
                           "HyperPellixController.HornActive",
                           "TorvaneCharacterController.Character Torvane",
                           "TorvaneCharacterController.Character Dark Torvane",
                           "TorvaneCharacterController.Character Nettrak",
                           "TorvaneCharacterController.Character The Vespral",
                           "TorvaneCharacterController.Character Brontal",
                           "TorvaneCharacterController.Character Lumeth",
                           "TorvaneCharacterController.Character Dunmere"})
        EXPECT_TRUE(wired.count(op)) << op << " has no control";
}

// Three punches, clock-up on and off: three monsters explode 1.5 s after clock-over,
// 0.15 s apart. After the hyper cast-off the combining gadget's button shows, the hub
// clocks up with the hyper clips and plays its loop sound 6.5 s after each toggle.
TEST_F(TorvaneSceneTest, TheClockUpScriptExplodesThePunchesAndClocksUpInHyperForm) {
    use_script("scenes/torvane.clockup.play");
    for (const auto& in : script.inputs) EXPECT_EQ(in.kind, ts::ScriptInput::Kind::Click) << "line " << in.line;
    ts::session::queue_script(engine, script);
    run_until(30);
    using F = std::vector<std::int64_t>;
    const std::string orva = "Canvas/ORVA/";
    EXPECT_EQ(frames_of("sound.play", orva + "PunchSound"), (F{720, 780, 840, 2160}));
    EXPECT_EQ(frames_of("bloom", "globalVolume", "enabled", true), (F{960, 2040}));
    EXPECT_EQ(frames_of("bloom", "globalVolume", "enabled", false), (F{1200, 2280}));
    EXPECT_EQ(frames_of("sprite", orva + "ClockUpButton", "sprite", "ClockOverSprite"), (F{960, 2040}));
    EXPECT_EQ(frames_of("create", "VormExplosionSoundClone"), (F{1380, 1398, 1416, 2460}));
    EXPECT_EQ(frames_of("text", orva + "KillCountPanel/KillCountText", "text", "x 0"), (F{1380, 2460}));
    // The hyper gadget comes in at 13 s; its horn at 14 s makes the hyper cast-off.
    EXPECT_EQ(frames_of("show", t("HyperPellix")), F{1560});
    EXPECT_EQ(frames_of("anim", t("HyperPellix/Main"), "state", "Hyper Position"), F{1560});
    EXPECT_EQ(frames_of("show", t("PerfectPellixButton")), F{1680});
    EXPECT_EQ(frames_of("sound.play", t("Sounds/HyperCastOffSound")), F{1680});
    EXPECT_EQ(frames_of("show", t("HyperCastOffLightingHeader/TopParticleLight")), F{1710});
    EXPECT_EQ(frames_of("hide", t("HyperCastOffLightingHeader")), F{1830});
    EXPECT_EQ(frames_of("anim", t("HyperCastOffWave"), "state", "Henshin Wave"), F{1920});
    EXPECT_EQ(frames_of("sound.play", t("Sounds/MaximumPelgrinPower")), F{2520});
    // Clock-up sounds before and after the hyper cast-off.
    EXPECT_EQ(frames_of("sound.play", orva + "ClockUpSound", "clip", "ClockUpSound"), F{960});
    EXPECT_EQ(frames_of("sound.play", orva + "ClockUpSound", "clip", "TorvaneHyperClockUp"), F{2040});
    EXPECT_EQ(frames_of("sound.play", orva + "ClockUpOverSound", "clip", "ClockUpOverSound"), F{1200});
    EXPECT_EQ(frames_of("sound.play", orva + "ClockUpOverSound", "clip", "HyperClockOver"), F{2280});
    EXPECT_EQ(frames_of("sound.play", orva + "LoopHeader/ClockUpLoopSound", "clip", "ClockUpLoopSound"), (F{1080, 1320}));
    EXPECT_EQ(frames_of("sound.play", orva + "LoopHeader/ClockUpLoopSound", "clip", "HyperClockUpLoop"), (F{2820, 3060}));
    // Clock-over hid the loop header, so the loop that each toggle starts is silent after it.
    EXPECT_FALSE(scene->find(orva + "LoopHeader/ClockUpLoopSound")->find_component<ts::SoundSource>()->is_playing());
    EXPECT_EQ(log_lines_except("warn", "Ads"), std::vector<std::string>{});
    EXPECT_EQ(log_lines_except("error", "Ads"), std::vector<std::string>{});
}

// Each character's button sets the scene up without a fault, the rivals on the stand-in
// gadgets, and the character panel goes (Reload or Menu to choose another): a second
// button in the same frame finds it hidden and does nothing.
struct CharacterCase {
    const char* button;
    const char* kind;
    const char* target;
    const char* clip;
};

class TorvaneCharacters : public TorvaneSceneTest, public ::testing::WithParamInterface<CharacterCase> {};

TEST_P(TorvaneCharacters, EachButtonSetsItsCharacterUpAndThePanelGoes) {
    const CharacterCase& c = GetParam();
    const bool torvane = std::string(c.button) == "CharacterTorvane" || std::string(c.button) == "CharacterDarkTorvane";
    click_at(1, c.button);
    click_at(1, torvane ? "CharacterNettrak" : "CharacterTorvane");
    run_until(2);
    EXPECT_EQ(errors(), 0u);
    EXPECT_EQ(log_lines_except("warn", "Ads"), std::vector<std::string>{});
    if (*c.clip) EXPECT_TRUE(has(1, c.kind, c.target, "clip", ts::Value(c.clip)));
    else EXPECT_TRUE(has(1, c.kind, c.target));
    EXPECT_TRUE(has(1, "hide", "Canvas/CharacterPanel"));
    EXPECT_FALSE(has(1, "show", torvane ? "Canvas/Nettrak" : "Canvas/Torvane")) << "the second button was still there";
}

INSTANTIATE_TEST_SUITE_P(
    Scene, TorvaneCharacters,
    ::testing::Values(CharacterCase{"CharacterTorvane", "show", "Canvas/Torvane/TorvaniPellixMain/TorvaneTopWingAnim/TorvaneTopWing", ""},
                      CharacterCase{"CharacterDarkTorvane", "sound.clip", "Canvas/Torvane/Sounds/TorvaneHenshin", "DarkTorvaneHenshin"},
                      CharacterCase{"CharacterNettrak", "show", "Canvas/Nettrak", ""},
                      CharacterCase{"CharacterTheVespral", "show", "Canvas/Vespral/VespralPellix", ""},
                      CharacterCase{"CharacterBrontal", "show", "Canvas/Vespral/TorvanePositionAnim/TorvanicPellix", ""},
                      CharacterCase{"CharacterLumeth", "show", "Canvas/Vespral/TorvanePositionAnim/TorvanicPellix", ""},
                      CharacterCase{"CharacterDunmere", "sound.clip", "Canvas/ORVA/ClockUpSound", "HyperClockUpSound"}),
    [](const auto& info) { return std::string(info.param.button); });

// `toysim play` prints the same road: the 0.3 s blink at frame 336 and the explosion at 37.3 s.
TEST(TorvanePlay, PrintsTheTimelineToTheFrame) {
    ts::app::PlayOptions o;
    o.scene = source_file("scenes/torvane.json");
    o.script = source_file("scenes/torvane.play");
    o.format = "jsonl";
    std::ostringstream out, err;
    std::istringstream in;
    ASSERT_EQ(ts::app::run_play(o, out, err, in), 0) << err.str();
    const std::string text = out.str();
    for (const char* line :
         {R"({"t":2.800,"frame":336,"kind":"anim","target":"Canvas/Torvane/TorvaniPellixMain/TorvaneLEDLeft","state":"Torvane Henshin Light"})",
          R"({"t":37.300,"frame":4476,"kind":"create","target":"VormExplosionSoundClone"})",
          R"({"t":42.300,"frame":5076,"kind":"destroy","target":"VormExplosionSoundClone"})"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

}  // namespace
