// The combining gadget in the shipped Torvane scene: reached by touch through the hyper
// gadget's Perfect button and played from its script, every switch, arrival, removal,
// power and the maximum finisher come at their frames at 120 frames per second.
#include <fstream>
#include <set>
#include <sstream>

#include "app/commands.h"
#include "platform/button.h"
#include "platform/scene_loader.h"
#include "platform/script.h"
#include "support/scene_fixture.h"
#include "session/session_script.h"

namespace {

using ts::testing::source_file;

std::string read(const std::string& path) { return ts::testing::read_file(path); }

constexpr const char* kScript = "scenes/torvane.combining.play";

class CombiningSceneTest : public ts::testing::SceneTest {
protected:
    void SetUp() override {
        auto loaded = ts::build_scene_from_file(engine, source_file("scenes/torvane.json"), "Torvane");
        ASSERT_TRUE(loaded.ok()) << loaded.error();
        auto parsed = ts::parse_script(read(source_file(kScript)), kScript, *loaded.scene);
        ASSERT_TRUE(parsed.ok()) << parsed.errors.front();
        script = parsed.script;
        engine.replace_scene(std::move(loaded.scene));
        scene = engine.scene();
    }
    ts::Script script;
};

const std::string kPanel = "Canvas/PerfectPellix/";
const std::string kDevice = "Canvas/PerfectPellix/PerfectPellixPosition/";
const std::string kSounds = "Canvas/PerfectPellixController/Sounds/";

using F = std::vector<std::int64_t>;

TEST_F(CombiningSceneTest, TheScriptPlaysModesGadgetsPowersAndTheFinisherToTheFrame) {
    for (const auto& in : script.inputs) EXPECT_EQ(in.kind, ts::ScriptInput::Kind::Click) << "line " << in.line;
    ts::session::queue_script(engine, script);
    run_until(37);
    // The hyper cast-off at 7 s shows Perfect; its click at 8 s opens the gadget, whose
    // panel hides the Torvane keys under it until Back at 35 s shows them again.
    EXPECT_EQ(frames_of("show", "Canvas/Torvane/PerfectPellixButton"), (F{840, 4200}));
    EXPECT_EQ(frames_of("hide", "Canvas/Torvane/TorvaneHorn"), F{960});
    EXPECT_EQ(frames_of("show", "Canvas/Torvane/TorvaneHorn"), F{4200});
    EXPECT_EQ(frames_of("show", "Canvas/PerfectPellix"), F{960});
    // Gun at 10 s, blade at 10.1 s, gun at 11 s; each voice a quarter second after its switch.
    EXPECT_EQ(frames_of("sprite", kPanel + "SwipModeImg", "sprite", "BladeModeSprite"), (F{1200, 1320}));
    EXPECT_EQ(frames_of("sprite", kPanel + "SwipModeImg", "sprite", "GunModeSprite"), F{1212});
    EXPECT_EQ(frames_of("sound.play", kSounds + "GunMode"), (F{1230, 1350}));
    EXPECT_EQ(frames_of("sound.play", kSounds + "BladeMode"), F{1242});
    EXPECT_EQ(frames_of("anim", kDevice.substr(0, kDevice.size() - 1), "state", "Perfect Pellix Blade Mode Position"),
              F{1212});
    // The bee gadget called at 12 s attaches 1 s later; the shot already has its clip.
    EXPECT_EQ(frames_of("sound.clip", kSounds + "GunShot", "clip", "VespralShot"), (F{1440, 1680, 1740, 1920}));
    EXPECT_EQ(frames_of("show", kDevice + "VespralPellixSet"), F{1560});
    EXPECT_EQ(frames_of("sound.play", kSounds + "GunShot", "clip", "VespralShot"), F{1620});
    // The dragonfly removed half a second into its arrival still lands at 15 s.
    EXPECT_EQ(frames_of("hide", kDevice + "MarroxPellixSet"), F{1740});
    EXPECT_EQ(frames_of("show", kDevice + "MarroxPellixSet"), F{1800});
    EXPECT_EQ(frames_of("anim", kPanel + "MarroxWave"), F{1800});
    EXPECT_EQ(frames_of("sprite", kPanel + "MarroxPellixSetImg"), (F{1680, 1740}));
    // The scorpion attaches at 17 s; alone it keeps the Torvane shot and brings its finisher.
    EXPECT_EQ(frames_of("anim", kPanel + "NettrakPellixAnim/NettrakTail", "state", "Nettrak Tail"), F{1920});
    EXPECT_EQ(frames_of("show", kDevice + "NettrakPellixSet"), F{2040});
    EXPECT_EQ(frames_of("sound.clip", kSounds + "GunShot", "clip", "TorvaneShot"), (F{1200, 1320, 2100, 2220}));
    EXPECT_EQ(frames_of("sound.play", kSounds + "NettrakGunModeFinisher"), F{2160});
    EXPECT_EQ(frames_of("sound.play", kSounds + "PellixRemover"), (F{1740, 2100, 2220}));
    EXPECT_EQ(frames_of("sound.play", kSounds + "VespralFlySound"), (F{1440, 1680, 1920}));
    EXPECT_EQ(frames_of("sound.stop", kSounds + "VespralFlySound"), (F{1560, 1800, 2040}));
    EXPECT_EQ(frames_of("sound.play", kSounds + "Set"), (F{1200, 1212, 1320, 1560, 1800, 2040}));
    // Four powers from 20 s; armed at 21.5 s, the combination voice 1.5 s later.
    EXPECT_EQ(frames_of("sound.play", kSounds + "TorvanePowerSound"), F{2400});
    EXPECT_EQ(frames_of("sound.play", kSounds + "NettrakPowerSound"), F{2580});
    EXPECT_EQ(frames_of("sound.play", kSounds + "AllPellixCombineSound"), F{2760});
    // The maximum finisher at 24 s: waves 2.5 s on, 0.35 s apart, the burst and one explosion.
    EXPECT_EQ(frames_of("sound.play", kSounds + "MaximumHyperCyclone"), F{2880});
    EXPECT_EQ(frames_of("hide", kPanel + "ChargeWaves/WaveBomb"), F{2880});
    EXPECT_EQ(frames_of("show", kPanel + "ChargeWaves/WaveBomb"), F{2880});
    int frame = 3180;
    for (const char* wave : {"Wave1", "Wave2", "Wave3", "Wave4", "Wave5"}) {
        EXPECT_EQ(frames_of("anim", kPanel + "ChargeWaves/" + wave, "state", "Charge Wave"), F{frame}) << wave;
        frame += 42;
    }
    EXPECT_EQ(frames_of("anim", kPanel + "ChargeWaves/WaveBomb"), F{3498});
    EXPECT_EQ(frames_of("create", "VormExplosionSoundClone"), F{3558});
    EXPECT_EQ(frames_of("destroy", "VormExplosionSoundClone"), F{4158});
    EXPECT_EQ(effects("particle.play").size(), 1u);
    EXPECT_EQ(frames_of("hide", "Canvas/PerfectPellix"), F{4200});
    EXPECT_EQ(log_lines_except("warn", "Ads"), std::vector<std::string>{});
    EXPECT_EQ(log_lines_except("error", "Ads"), std::vector<std::string>{});
}

// The page only sends touches: each input operation of the gadget has a control, and the
// controls sit on the panel that Perfect opens.
TEST_F(CombiningSceneTest, EveryInputOperationHasAControlOnThePanel) {
    std::set<std::string> wired;
    engine.for_each_loaded_object([&](ts::Object& o) {
        if (auto* b = o.find_component<ts::Button>())
            for (const auto& c : b->onClick.calls()) {
                const std::string path = ts::object_path(o);
                if (path.rfind(kPanel, 0) == 0 || path == "Canvas/Torvane/PerfectPellixButton")
                    wired.insert(std::string(c.target->type_name()) + "." + c.operation->name);
            }
    });
    for (const char* op :
         {"HideAndShowUI.ShowUI", "HideAndShowUI.HideUI", "PerfectPellixController.SwipMode",
          "PerfectPellixController.VespralPellixSetUp", "PerfectPellixController.MarroxPellixSetUp",
          "PerfectPellixController.NettrakPellixSetUp", "PerfectPellixController.TorvanePower",
          "PerfectPellixController.VespralPower", "PerfectPellixController.MarroxPower",
          "PerfectPellixController.NettrakPower", "PerfectPellixController.Active", "PerfectPellixController.ShotFinisher"})
        EXPECT_TRUE(wired.count(op)) << op << " has no control";
}

// `toysim play` prints the same: the blade voice, the combination voice and the explosion.
TEST(CombiningPlay, PrintsTheTimelineToTheFrame) {
    ts::app::PlayOptions o;
    o.scene = source_file("scenes/torvane.json");
    o.script = source_file(kScript);
    o.format = "jsonl";
    std::ostringstream out, err;
    std::istringstream in;
    ASSERT_EQ(ts::app::run_play(o, out, err, in), 0) << err.str();
    const std::string text = out.str();
    for (const char* line :
         {R"({"t":10.350,"frame":1242,"kind":"sound.play","target":"Canvas/PerfectPellixController/Sounds/BladeMode","clip":"BladeMode"})",
          R"({"t":23.000,"frame":2760,"kind":"sound.play","target":"Canvas/PerfectPellixController/Sounds/AllPellixCombineSound","clip":"AllPellixCombineSound"})",
          R"({"t":27.900,"frame":3348,"kind":"anim","target":"Canvas/PerfectPellix/ChargeWaves/Wave5","state":"Charge Wave"})",
          R"({"t":29.650,"frame":3558,"kind":"create","target":"VormExplosionSoundClone"})"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

}  // namespace
