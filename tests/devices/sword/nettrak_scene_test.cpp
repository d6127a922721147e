// The shipped Nettrak scene: played by touch from its scripts, every light and sound of
// the sword gadget comes at its frame at 120 frames per second, its handle counts kills
// during clock-up, and every input operation is reachable through a control.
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

class NettrakSceneTest : public ts::testing::SceneTest {
protected:
    void SetUp() override {
        auto loaded = ts::build_scene_from_file(engine, source_file("scenes/nettrak.json"), "Nettrak");
        ASSERT_TRUE(loaded.ok()) << loaded.error();
        engine.replace_scene(std::move(loaded.scene));
        scene = engine.scene();
    }
    void play(const char* file, double until) {
        auto parsed = ts::parse_script(read(source_file(file)), file, *scene);
        ASSERT_TRUE(parsed.ok()) << parsed.errors.front();
        for (const auto& in : parsed.script.inputs) EXPECT_EQ(in.kind, ts::ScriptInput::Kind::Click) << "line " << in.line;
        ts::session::queue_script(engine, parsed.script);
        run_until(until);
    }
};

using F = std::vector<std::int64_t>;

std::string n(const char* rest) { return std::string("Canvas/Nettrak/") + rest; }

TEST_F(NettrakSceneTest, TheScriptPlaysTheWholeRoadToTheFrame) {
    play("scenes/nettrak.play", 30);
    const std::string pellix = n("NettrakPellix");
    const std::string handle = n("NettrakFendra/NettrakFendraHandle");
    const std::string eyes = n("NettrakPellix/NettrakPellixEyesLEDAnim");
    // The character at 0.5 s shows the gadget and walks it in; set at 2 s.
    EXPECT_EQ(frames_of("show", "Canvas/Nettrak"), F{60});
    EXPECT_EQ(frames_of("anim", n("NettrakPellix/NettrakLeg1"), "state", "Nettrak Leg 1"), F{60});
    EXPECT_EQ(frames_of("anim", pellix, "state", "Nettrak Pellix Standby"), F{240});
    EXPECT_EQ(frames_of("show", n("NettrakFendra")), F{240});
    // 3.8 s later the legs stop and the tail is set; 0.2 s after that the gadget button is back.
    EXPECT_EQ(frames_of("anim", n("NettrakPellix/NettrakLeg4"), "state", "Default"), F{696});
    EXPECT_EQ(frames_of("hide", n("WalkingEffect")), F{696});
    EXPECT_EQ(frames_of("button.enabled", n("NettrakPellix/NettrakPellixButton"), "enabled", true), F{720});
    // Transformation at 7 s: the punch button by the animation's moment, the handle 1 s later,
    // the LEDs and the mask wave 8 s later.
    EXPECT_EQ(frames_of("anim", pellix, "state", "Nettrak Pellix Henshin"), F{840});
    EXPECT_EQ(frames_of("show", "Canvas/ORVA/WormPanel"), F{840});
    EXPECT_EQ(frames_of("show", "Canvas/ORVA/PunchButton"), F{841});
    EXPECT_EQ(frames_of("show", handle), F{960});
    EXPECT_EQ(frames_of("hide", n("NettrakFendra/NettrakFendraHandleDummy")), F{960});
    EXPECT_EQ(frames_of("anim", n("MaskFormWave")), F{1800});
    // Cast-off by the tail at 9 s: four flashes, the loop sound at 4.5 s, the handle back at 4.55 s.
    EXPECT_EQ(frames_of("show", n("FirstLighting")), (F{1110, 1242, 1374, 1506, 2070, 2280}));
    EXPECT_EQ(frames_of("hide", n("FirstLighting")), (F{1230, 1362, 1494, 1626, 1681, 1921}));
    EXPECT_EQ(frames_of("hide", n("SubLighting")), (F{1230, 1362, 1494, 1681, 1921}));
    EXPECT_EQ(frames_of("sound.play", n("Sounds/NettrakCassOffLoop")), F{1620});
    EXPECT_EQ(frames_of("button.enabled", handle, "enabled", true), F{1626});
    // Arming at 14 s: the LEDs go back to Default one frame later and light again 4 s later.
    EXPECT_EQ(frames_of("sound.play", n("Sounds/NettrakCassOff")), F{1680});
    EXPECT_EQ(frames_of("show", "Canvas/ORVA/ClockUpButton"), F{1680});
    EXPECT_EQ(frames_of("anim", n("CastOffWave")), F{1680});
    EXPECT_EQ(frames_of("anim", eyes, "state", "Default"), (F{1681, 1921}));
    EXPECT_EQ(frames_of("anim", eyes, "state", "Pellix LED Active"), (F{1800, 2160}));
    EXPECT_EQ(frames_of("anim", n("PelgrinFormWave")), F{2160});
    // Cocking at 16 s, charging at 17 s (its lightning 0.25 s later), the slash at 19 s.
    EXPECT_EQ(frames_of("sound.play", n("Sounds/Set")), (F{840, 1920}));
    EXPECT_EQ(frames_of("sound.play", n("Sounds/NettrakFinisherLoop")), F{2040});
    EXPECT_EQ(frames_of("anim", n("FirstLighting/FirstLightingPoint"), "state", "Nettrak Cast Off Lightning Active"), F{2070});
    EXPECT_EQ(frames_of("hide", n("NettrakFendra/BladeLighting")).back(), 2280);
    EXPECT_EQ(frames_of("sound.play", n("Sounds/NettrakFinisherSlash")), F{2280});
    // One monster explodes 2 s after the slash.
    EXPECT_EQ(frames_of("create", "VormExplosionSoundClone"), F{2520});
    EXPECT_EQ(effects("particle.play").size(), 1u);
    EXPECT_TRUE(frames_of("sound.play", n("Sounds/NettrakSlash")).empty());
    EXPECT_EQ(log_lines_except("warn", "Ads"), std::vector<std::string>{});
    EXPECT_EQ(log_lines_except("error", "Ads"), std::vector<std::string>{});
    EXPECT_EQ(log_lines_except("info", "Ads"), std::vector<std::string>{"เจอ Bloom แล้ว"});
}

// During clock-up the punch and the handle count kills with the slash sound; the clock-up
// slash leaves the count at 1, which explodes one monster 1.5 s after clock-over, and
// the sword is spent until the tail is cocked again.
TEST_F(NettrakSceneTest, TheClockUpScriptCountsKillsAndExplodesTheSlash) {
    play("scenes/nettrak.clockup.play", 30);
    const std::string text = "Canvas/ORVA/KillCountPanel/KillCountText";
    EXPECT_EQ(frames_of("sound.play", "Canvas/ORVA/ClockUp2ndSound"), F{1920});
    EXPECT_TRUE(frames_of("sound.play", "Canvas/ORVA/ClockUpSound").empty());
    EXPECT_EQ(frames_of("sound.play", "Canvas/ORVA/NettrakSlashSound"), (F{1980, 2100, 2400}));
    EXPECT_EQ(frames_of("text", text, "text", "x 3"), F{2400});
    EXPECT_EQ(frames_of("sound.play", n("Sounds/NettrakFinisherSlashWithClockUp")), F{2400});
    EXPECT_EQ(frames_of("show", n("PelgrinSlashUI")), F{2400});
    EXPECT_EQ(frames_of("hide", n("PelgrinSlashUI")), F{2520});
    EXPECT_EQ(frames_of("create", "VormExplosionSoundClone"), F{2700});
    EXPECT_EQ(frames_of("text", text, "text", "x 0"), F{2700});
    EXPECT_TRUE(frames_of("sound.play", n("Sounds/NettrakFinisherSlash")).empty());
    // The press at 23 s finds the sword spent: nothing of the gadget answers, and the hero's
    // figure, whose power the press asks for, finds it unarmed since the slash.
    for (const auto& e : effects()) {
        if (e.frame >= 2760 && e.target.rfind(n("Hero/"), 0) != 0) {
            EXPECT_EQ(e.target.rfind("Canvas/Nettrak/", 0), std::string::npos) << e.kind << " " << e.target;
        }
    }
    EXPECT_EQ(frames_of("show", n("Hero/Power")), F{2401});
    EXPECT_EQ(frames_of("sound.play", n("Sounds/NettrakSlash")), F{2100});
    EXPECT_EQ(log_lines_except("warn", "Ads"), std::vector<std::string>{});
    EXPECT_EQ(log_lines_except("error", "Ads"), std::vector<std::string>{});
}

// The page only sends touches, so each input operation needs a control whose click list calls it.
TEST_F(NettrakSceneTest, EveryInputOperationHasAControl) {
    const std::set<std::string> wired = wired_controls();
    for (const char* op : {"NettrakPellixController.NettrakSelecter", "NettrakPellixController.NettrakStandby",
                           "NettrakPellixController.NettrakTailSelecter", "NettrakPellixController.NettrakHandle",
                           "OrvaSystem.ClockUp", "OrvaSystem.KillCountAdd",
                           "TorvaneCharacterController.Character Nettrak"})
        EXPECT_TRUE(wired.count(op)) << op << " has no control";
}

// `toysim play` prints the same road: the slash at frame 2280 and its explosion 2 s later.
TEST(NettrakPlay, PrintsTheTimelineToTheFrame) {
    ts::app::PlayOptions o;
    o.scene = source_file("scenes/nettrak.json");
    o.script = source_file("scenes/nettrak.play");
    o.format = "jsonl";
    std::ostringstream out, err;
    std::istringstream in;
    ASSERT_EQ(ts::app::run_play(o, out, err, in), 0) << err.str();
    const std::string text = out.str();
    for (const char* line :
         {R"({"t":0.000,"frame":0,"kind":"scene.load","target":"","scene":"Nettrak"})",
          R"({"t":10.250,"frame":1230,"kind":"hide","target":"Canvas/Nettrak/FirstLighting"})",
          R"({"t":19.000,"frame":2280,"kind":"sound.play","target":"Canvas/Nettrak/Sounds/NettrakFinisherSlash","clip":"NettrakFinisherSlash"})",
          R"({"t":21.000,"frame":2520,"kind":"create","target":"VormExplosionSoundClone"})"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

}  // namespace
