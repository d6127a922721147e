// The shipped Vespral scene: played by touch from its scripts, for the Vespral
// character and for Dunmere on the Torvanic gadget, every light and sound comes at its
// frame at 120 frames per second, and every input operation is reachable through a
// control.
#include <fstream>
#include <set>
#include <sstream>

#include "app/commands.h"
#include "platform/button.h"
#include "platform/scene_loader.h"
#include "platform/script.h"
#include "platform/sound_source.h"
#include "support/scene_fixture.h"
#include "session/session_script.h"

namespace {

using ts::testing::source_file;

std::string read(const std::string& path) { return ts::testing::read_file(path); }

using F = std::vector<std::int64_t>;

constexpr const char* kGadget = "Canvas/Vespral/VespralPellixAnim/VespralPellixMainAnim/";

std::string v(const char* rest) { return std::string("Canvas/Vespral/") + rest; }
std::string g(const char* rest) { return std::string(kGadget) + rest; }
std::string header(const char* rest) { return v("CastOffLightingHeader/") + rest; }

class VespralSceneTest : public ts::testing::SceneTest {
protected:
    void SetUp() override {
        auto loaded = ts::build_scene_from_file(engine, source_file("scenes/vespral.json"), "Vespral");
        ASSERT_TRUE(loaded.ok()) << loaded.error();
        scene_ = std::move(loaded.scene);
    }
    // Loads the script onto the scene and plays it to `until`.
    void play_script(const char* file, double until) {
        auto parsed = ts::parse_script(read(source_file(file)), file, *scene_);
        ASSERT_TRUE(parsed.ok()) << parsed.errors.front();
        for (const auto& in : parsed.script.inputs) EXPECT_EQ(in.kind, ts::ScriptInput::Kind::Click) << "line " << in.line;
        engine.replace_scene(std::move(scene_));
        scene = engine.scene();
        ts::session::queue_script(engine, parsed.script);
        run_until(until);
    }
    void start_scene() {
        engine.replace_scene(std::move(scene_));
        scene = engine.scene();
    }
    void expect_clean_log() {
        EXPECT_EQ(log_lines_except("warn", "Ads"), std::vector<std::string>{});
        EXPECT_EQ(log_lines_except("error", "Ads"), std::vector<std::string>{});
    }
    std::unique_ptr<ts::Scene> scene_;
};

TEST_F(VespralSceneTest, TheVespralScriptPlaysTheWholeRoadToTheFrame) {
    play_script("scenes/vespral.play", 31);
    // Character at 0.5 s, summon at 1 s, landing 4 s later.
    EXPECT_EQ(frames_of("show", g("VespralPellix")), F{60});
    EXPECT_EQ(frames_of("anim", v("VespralPellixAnim"), "state", "The Vespral Pellix Fly Move"), F{120});
    EXPECT_EQ(frames_of("sound.stop", v("Sounds/Flying")), F{600});
    EXPECT_EQ(frames_of("show", v("VespralWing")), F{600});
    // Transformation at 5.5 s: LEDs 0.3, 0.6 and 0.9 s later (36, 72, 108 frames), the
    // steady set and the mask-form wave at 8 s (960 frames); the punch button on the
    // next frame, from the transformation state.
    EXPECT_EQ(frames_of("anim", v("VespralStrapAnim/VespralPellixStrapLight"), "state", "The Vespral Henshin Light"),
              F{696});
    EXPECT_EQ(frames_of("anim", g("VespralPellix/VespralPellixEyesLight")), F{732});
    EXPECT_EQ(frames_of("anim", g("VespralPellix/VespralPellixButtonLight")), F{768});
    EXPECT_EQ(frames_of("show", g("VespralPellix/VespralPellixEyesLight2")), F{1620});
    EXPECT_EQ(frames_of("anim", v("MaskFormWave")), F{1620});
    EXPECT_EQ(frames_of("show", "Canvas/ORVA/PunchButton"), F{661});
    EXPECT_EQ(frames_of("text", "Canvas/ORVA/KillCountPanel/KillCountText", "text", "x 1"), F{840});
    // Standby at 14 s: flashes on at 0.25, 2.35, 4.45 and 6.55 s, the loop at 7 s, the
    // cast-off control at 7.55 s and the last lightning gone on the next frame.
    EXPECT_EQ(frames_of("show", header("FirstLighting")), (F{1710, 1962, 2214, 2466, 2640, 3390}));
    EXPECT_EQ(frames_of("hide", header("SubLighting")), (F{1950, 2202, 2454, 2587, 3000}));
    EXPECT_EQ(frames_of("sound.play", "Canvas/ORVA/LoopHeader/VespralCastOffLoop"), F{2520});
    EXPECT_EQ(frames_of("button.enabled", v("CastOffButton"), "enabled", true), F{2586});
    // Cast off at 22 s: string at 1 s, waves at 1.6 and 3 s, reset at 3 s, form wave at 4.6 s.
    EXPECT_EQ(frames_of("button.enabled", v("PelgrinStringButton"), "enabled", true), F{2640});
    EXPECT_EQ(frames_of("show", v("VespralString")), F{2760});
    EXPECT_EQ(frames_of("anim", v("CastOffWave1")), F{2832});
    EXPECT_EQ(frames_of("anim", v("CastOffWave2")), F{3000});
    EXPECT_EQ(frames_of("anim", v("PelgrinFormWave")), F{3192});
    EXPECT_EQ(frames_of("show", "Canvas/ORVA/ClockUpButton"), F{2640});
    // Charge at 28 s, fire at 30 s: one explosion on the next frame, no kill.
    EXPECT_EQ(frames_of("anim", header("BackLighting"), "state", "The Vespral Pelgrin String Lightning Active"), F{3390});
    EXPECT_EQ(frames_of("sound.play", "Canvas/ORVA/LoopHeader/VespralPelgrinStringChargeLoop"), F{3480});
    EXPECT_EQ(frames_of("anim", v("VespralString"), "state", "The Vespral String Give"), F{3600});
    EXPECT_EQ(frames_of("create", "VormExplosionSoundClone"), F{3601});
    EXPECT_EQ(effects("particle.play").size(), 1u);
    EXPECT_EQ(effects("text").size(), 1u);
    // Clock-up at 32 s, two punches, charge at 34 s and fire at 36 s: the kill is
    // counted, clock-up ends at once and the four kills explode 1.5 s later, 0.15 s apart.
    run_until(45);
    EXPECT_EQ(frames_of("sound.play", "Canvas/ORVA/ClockUp2ndSound"), F{3840});
    EXPECT_EQ(frames_of("text", "Canvas/ORVA/KillCountPanel/KillCountText", "text", "x 4"), F{4320});
    EXPECT_EQ(frames_of("sound.play", "Canvas/ORVA/ClockUpOverSound"), F{4320});
    EXPECT_EQ(frames_of("bloom", "globalVolume", "enabled", false), F{4320});
    EXPECT_EQ(frames_of("create", "VormExplosionSoundClone"), (F{3601, 4500, 4518, 4536, 4554}));
    EXPECT_EQ(frames_of("text", "Canvas/ORVA/KillCountPanel/KillCountText", "text", "x 0"), F{4500});
    // The loop sound sits under the loop header: the clock-over hides it, so its second
    // play finds it hidden and stays silent.
    EXPECT_EQ(frames_of("sound.play", "Canvas/ORVA/LoopHeader/ClockUpLoopSound"), (F{3960, 4440}));
    EXPECT_FALSE(scene->find("Canvas/ORVA/LoopHeader/ClockUpLoopSound")->find_component<ts::SoundSource>()->is_playing());
    expect_clean_log();
}

// The hint line follows each road: the character's group of hints is the one shown,
// and each step's state shows the next step's hint a frame later.
TEST_F(VespralSceneTest, TheHintLineTellsEachNextStepForTheCharacterChosen) {
    play_script("scenes/vespral.play", 31);
    const std::string h = "Canvas/Hint/";
    EXPECT_EQ(frames_of("show", h + "Vespral"), F{60});
    EXPECT_EQ(frames_of("show", h + "Torvanic"), F{});
    EXPECT_EQ(frames_of("show", h + "HintSummon"), F{60});
    EXPECT_EQ(frames_of("hide", h + "HintChoose").front(), 60);
    for (const auto& [hint, frame] : std::vector<std::pair<std::string, std::int64_t>>{
             {"HintLand", 121}, {"HintStandby", 661}, {"HintCastOff", 1681}, {"HintString", 2641}, {"HintFire", 3361}, {"HintAgain", 3601}})
        EXPECT_EQ(frames_of("show", h + "Vespral/" + hint), F{frame}) << hint;
    EXPECT_EQ(frames_of("hide", "Canvas/CharacterPanel"), F{60});
    expect_clean_log();
}

TEST_F(VespralSceneTest, TheDunmereScriptTransformsStraightIntoTheCastOffForm) {
    play_script("scenes/vespral.dunmere.play", 16.5);
    const std::string torvanic = g("TorvanePositionAnim/TorvanicPellix/");
    EXPECT_EQ(frames_of("show", torvanic.substr(0, torvanic.size() - 1)), F{60});
    EXPECT_EQ(frames_of("show", "Canvas/Rose"), F{60});
    EXPECT_EQ(frames_of("sound.play", v("Sounds/Flying"), "clip", "TorvanicFly"), F{120});
    EXPECT_EQ(frames_of("anim", v("VespralPellixAnim"), "state", "Torvanic Pellix Set"), F{120});
    // Landing 3 s after the summon.
    EXPECT_EQ(frames_of("sound.play", v("Sounds/Give"), "clip", "TorvanicGive"), F{480});
    EXPECT_EQ(frames_of("show", v("VespralWing")), F{480});
    // Transformation at 4.5 s: clock-up and maximum power buttons at once, Torvanic LEDs
    // 0.3 and 0.6 s later, the steady Torvanic set at 7.7 s (924 frames).
    EXPECT_EQ(frames_of("show", "Canvas/ORVA/ClockUpButton"), F{540});
    EXPECT_EQ(frames_of("show", v("MaximumPelgrinPowerButton")), F{540});
    EXPECT_EQ(frames_of("anim", torvanic + "TorvanicPellixEyesLight"), F{576});
    EXPECT_EQ(frames_of("anim", torvanic + "TorvanicPellixButtonLight"), F{612});
    EXPECT_EQ(frames_of("anim", v("MaskFormWave")), F{1464});
    EXPECT_EQ(frames_of("anim", g("VespralPellix/VespralPellixEyesLight2"), "state", "Pellix LED Active"), F{1500});
    EXPECT_TRUE(frames_of("anim", g("VespralPellix/VespralPellixEyesLight")).empty());
    // Charge on the wing at 13 s, fire at 15 s.
    EXPECT_EQ(frames_of("show", torvanic + "TorvanicPellixEyesLight2"), (F{1464, 1560}));
    EXPECT_EQ(frames_of("anim", torvanic + "TorvanicPellixButtonLight2", "state", "The Vespral Light Standby Cast Off"),
              F{1572});
    EXPECT_EQ(frames_of("anim", header("BackLighting"), "state", "Pelgrin Beat Lightning Active"), F{1590});
    EXPECT_EQ(frames_of("hide", torvanic + "TorvanicPellixEyesLight2"), F{1800});
    EXPECT_EQ(frames_of("create", "VormExplosionSoundClone"), F{1801});
    EXPECT_EQ(frames_of("sound.play", v("Sounds/MaximumPelgrinPower")), F{1920});
    // Hyper clock-up at 17 s with the rose; a punch; the finisher fired 0.1 s after its
    // charge at 19 s counts the third kill and ends clock-up; the charge's lightning
    // still comes at 19.25 s and the header stays; three explosions from 20.6 s.
    run_until(25);
    EXPECT_EQ(frames_of("sound.play", "Canvas/ORVA/ClockUpSound", "clip", "HyperClockUpSound"), F{2040});
    EXPECT_EQ(frames_of("anim", "Canvas/Rose/RoseAnim", "state", "Rose Clock Up"), F{2040});
    EXPECT_EQ(frames_of("text", "Canvas/ORVA/KillCountPanel/KillCountText", "text", "x 3"), F{2292});
    EXPECT_EQ(frames_of("sound.play", "Canvas/ORVA/ClockUpOverSound", "clip", "HyperClockUpOverSound"), F{2292});
    EXPECT_EQ(frames_of("anim", "Canvas/Rose/RoseAnim", "state", "Rose Clock Over"), F{2292});
    EXPECT_EQ(frames_of("hide", v("CastOffLightingHeader")), (F{1800, 2292}));
    EXPECT_EQ(frames_of("show", v("CastOffLightingHeader")), (F{1590, 2310}));
    EXPECT_EQ(frames_of("create", "VormExplosionSoundClone"), (F{1801, 2472, 2490, 2508}));
    expect_clean_log();
}

// The controls hold the gadget back until it has reached the state that lets them act.
TEST_F(VespralSceneTest, ControlsActOnlyOnceTheGadgetIsReady) {
    start_scene();
    click_at(0.5, "CharacterTheVespral");
    click_at(1, "VespralWing");  // hidden until the landing
    click_at(1.5, "SummonButton");
    click_at(6, "VespralWing");
    click_at(7, "PelgrinStringButton");  // not yet enabled, and its image catches nothing
    click_at(15, "VespralWing");
    click_at(16, "VespralWing");    // disabled at the standby
    click_at(20, "CastOffButton");  // enabled only 7.55 s after the standby
    run_until(21);
    EXPECT_EQ(times("anim", v("VespralPellixAnim/VespralPellixMainAnim")), std::vector<double>{6});
    EXPECT_EQ(times("anim", v("VespralStrapAnim"), "state", "The Vespral Cast Off Mova Start"), std::vector<double>{15});
    EXPECT_TRUE(effects("sound.play", v("Sounds/VespralCastOff")).empty());
    EXPECT_TRUE(effects("sound.play", v("Sounds/VespralPelgrinString")).empty());
    click_at(23, "CastOffButton");
    click_at(24, "CastOffButton");  // disabled by the cast-off
    click_at(25, "PelgrinStringButton");
    run_until(26);
    EXPECT_EQ(times("sound.play", v("Sounds/VespralCastOff")), std::vector<double>{23});
    EXPECT_EQ(times("sound.play", v("Sounds/VespralPelgrinString")), std::vector<double>{25});
    expect_clean_log();
}

// The page only sends touches, so each input operation needs a control whose click list calls it.
TEST_F(VespralSceneTest, EveryInputOperationHasAControl) {
    start_scene();
    const std::set<std::string> wired = wired_controls();
    for (const char* op : {"VespralPellixController.SetHenshin", "VespralPellixController.Henshin",
                           "VespralPellixController.CastOff", "VespralPellixController.PelgrinString",
                           "OrvaSystem.KillCountAdd", "OrvaSystem.ClockUp",
                           "TorvaneCharacterController.Character The Vespral",
                           "TorvaneCharacterController.Character Brontal",
                           "TorvaneCharacterController.Character Lumeth",
                           "TorvaneCharacterController.Character Dunmere"})
        EXPECT_TRUE(wired.count(op)) << op << " has no control";
}

// Brontal and Lumeth are set up without a fault and play the whole road on the wrist
// wing, without Dunmere's rose and extra button.
class RivalSceneTest : public VespralSceneTest, public ::testing::WithParamInterface<const char*> {};
INSTANTIATE_TEST_SUITE_P(Rivals, RivalSceneTest, ::testing::Values("CharacterBrontal", "CharacterLumeth"));

TEST_P(RivalSceneTest, TransformsChargesAndFiresByTouch) {
    start_scene();
    click_at(0.5, GetParam());
    click_at(1, "SummonButton");
    click_at(4.5, "VespralWing");
    click_at(6, "VespralWing");
    click_at(8, "VespralWing");
    run_until(9);
    EXPECT_TRUE(effects("show", "Canvas/Rose").empty());
    EXPECT_TRUE(effects("show", v("MaximumPelgrinPowerButton")).empty());
    EXPECT_EQ(times("sound.play", v("Sounds/PelgrinBeat")), std::vector<double>{6});
    EXPECT_EQ(effects("create", "VormExplosionSoundClone").size(), 1u);
    expect_clean_log();
}

// `toysim play` prints the same road: the 0.3 s blink at frame 696, the explosion one frame
// after the fire and the last of the kills exploded after the clock-over.
TEST(VespralPlay, PrintsTheTimelineToTheFrame) {
    ts::app::PlayOptions o;
    o.scene = source_file("scenes/vespral.json");
    o.script = source_file("scenes/vespral.play");
    o.format = "jsonl";
    std::ostringstream out, err;
    std::istringstream in;
    ASSERT_EQ(ts::app::run_play(o, out, err, in), 0) << err.str();
    const std::string text = out.str();
    for (const char* line :
         {R"({"t":5.800,"frame":696,"kind":"anim","target":"Canvas/Vespral/VespralStrapAnim/VespralPellixStrapLight","state":"The Vespral Henshin Light"})",
          R"({"t":21.550,"frame":2586,"kind":"button.enabled","target":"Canvas/Vespral/CastOffButton","enabled":true})",
          R"({"t":30.008,"frame":3601,"kind":"create","target":"VormExplosionSoundClone"})",
          R"({"t":37.950,"frame":4554,"kind":"create","target":"VormExplosionSoundClone"})"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

}  // namespace
