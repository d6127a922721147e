// The shipped menu scene: it checks clean, its script plays the news panel and the ad
// flow over a settings file on disk, and its controls load, reload and quit.
#include <sstream>

#include "app/commands.h"
#include "platform/scene_loader.h"
#include "shell/GameManager.h"
#include "shell/temp_dir.h"
#include "support/scene_fixture.h"

namespace {

using shell_test::read_file;
using shell_test::TempDir;

// Exercises the menu scene in three ways: through run_check for a silent result, through run_play
// for its printed timeline, and in a live engine for its controls. The play helper packs one
// launch into an exit code and two texts, which has_line and count then search. Two launches share
// a settings file, so the second starts from what the first stored. MenuControlsTest loads the
// menu by way of the build list and clicks its buttons, checking that the manager survives scene
// changes.
std::string scenes_dir() { return std::string(TOYSIM_SOURCE_DIR) + "/scenes"; }

// What one launch leaves behind. The error text is kept so that a failed exit code can be
// explained in the test's message.
struct PlayRun {
    int code;
    std::string out, err;
};

PlayRun play(const std::string& script, const std::string& settings) {
    ts::app::PlayOptions o;
    o.scene = scenes_dir() + "/menu.json";
    o.script = script;
    o.settings = settings;
    // Without a script nothing marks the end of the run, so it is given four seconds, enough for
    // the ad to be shown.
    if (script.empty()) o.until = 4;
    std::ostringstream out, err;
    std::istringstream in;
    const int code = ts::app::run_play(o, out, err, in);
    return {code, out.str(), err.str()};
}

// The newline pins the end of the line, so extra details after it fail the match. The start is not
// pinned.
bool has_line(const std::string& out, const std::string& line) { return out.find(line + "\n") != std::string::npos; }

// Moves on by one character after each hit, so overlapping matches are counted too.
std::size_t count(const std::string& out, const std::string& text) {
    std::size_t n = 0;
    for (auto at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
    return n;
}

TEST(MenuScene, ChecksWithoutErrorsOrWarnings) {
    ts::app::CheckOptions o;
    o.files = {scenes_dir() + "/menu.json", scenes_dir() + "/build.json"};
    o.script = "";
    std::ostringstream out, err;
    std::istringstream in;
    EXPECT_EQ(ts::app::run_check(o, out, err, in), 0) << out.str();
    EXPECT_EQ(out.str(), "");

    ts::app::CheckOptions s;
    s.files = {scenes_dir() + "/menu.json"};
    s.script = scenes_dir() + "/menu.play";
    // The streams are reused from the first check, so the output stays empty only if both checks
    // were silent.
    EXPECT_EQ(ts::app::run_check(s, out, err, in), 0) << out.str();
    EXPECT_EQ(out.str(), "");
}

TEST(MenuScene, ScriptPlaysTheNewsPanelAndTheAdFlowAndTheSettingsHoldExactlyTheNewsKeys) {
    TempDir dir;
    // Nothing has been written in the new folder yet, so the first run behaves as a first launch
    // and shows the panel.
    const std::string settings = dir.file("settings.json");
    PlayRun first = play(scenes_dir() + "/menu.play", settings);
    ASSERT_EQ(first.code, 0) << first.err;
    // Times and frames agree at 120 frames a second: 1.6 s is frame 192.
    for (const char* line : {
             "    0.000        0  app.framerate        -                              fps=120",
             "    0.000        0  show                 Canvas/targetObject",
             "    0.000        0  settings.set         -                              key=\"GameVersion\" value=\"1.0\"",
             "    0.000        0  ad.init              -                              formats=[2] user=null key_given=true",
             "    0.500       60  ad.create            -                              unit=\"testinterstitial\"",
             "    1.000      120  hide                 Canvas/targetObject",
             "    1.000      120  settings.set         -                              key=\"IsClosed\" value=\"1\"",
             "    1.500      180  ad.show              -                              unit=\"testinterstitial\" placement=\"\"",
             "    1.600      192  log.info             Ads                            level=\"info\" message=\"ads-script: Interstitial Ad Displayed.\"",
             "    2.000      240  log.info             Ads                            level=\"info\" message=\"ads-script: Interstitial Ad Closed.\"",
             "    3.000      360  show                 Canvas/Check",
             "    3.500      420  hide                 Canvas/Check",
         })
        EXPECT_TRUE(has_line(first.out, line)) << line << "\nin\n" << first.out;
    // The trailing space limits the match to the whole kind as it is padded in its column.
    EXPECT_EQ(count(first.out, "ad.show "), 1u);
    EXPECT_EQ(count(first.out, "log.error"), 0u);
    // The version is stored as text and the closed mark as a number, although the timeline prints
    // both values in quotes.
    EXPECT_EQ(read_file(settings), "{\n  \"GameVersion\": \"1.0\",\n  \"IsClosed\": 1\n}\n");

    // The next launch over the same file: the panel stays hidden and nothing is written.
    PlayRun second = play("", settings);
    ASSERT_EQ(second.code, 0) << second.err;
    EXPECT_TRUE(has_line(second.out, "    0.000        0  hide                 Canvas/targetObject")) << second.out;
    EXPECT_EQ(count(second.out, "show                 Canvas/targetObject"), 0u);
    EXPECT_EQ(count(second.out, "settings.set"), 0u);
    EXPECT_EQ(count(second.out, "ad.show "), 1u);  // a new launch, a new ad
    EXPECT_EQ(read_file(settings), "{\n  \"GameVersion\": \"1.0\",\n  \"IsClosed\": 1\n}\n");
}

// The menu loaded through the shipped build list, with the other scenes replaced by a
// stand-in so that this test needs only the shell.
class MenuControlsTest : public ts::testing::SceneTest {
protected:
    void SetUp() override {
        ts::BuildListResult build = ts::load_build_list(scenes_dir() + "/build.json");
        ASSERT_TRUE(build.ok());
        // The load below goes by index 0, so the menu has to be the first entry.
        ASSERT_EQ(build.list.scenes.front().name, "Menu");
        stub = dir.file("stub.json");
        shell_test::write_file(stub, R"({"objects": [{"name": "Stub"}]})");
        // Done before the list is handed to the engine. The names stay as shipped, so controls
        // that load by name still find their scene.
        for (auto& entry : build.list.scenes)
            if (entry.name != "Menu") entry.path = stub;
        ts::use_build_list(engine, build.list);
        engine.scenes().load(0);
        // Gives the load two frames to take effect. The check after it stops the test if the menu
        // is not active.
        frames(2);
        ASSERT_EQ(engine.scenes().active_scene_name(), "Menu");
    }
    std::size_t managers() const { return engine.find_components("GameManager").size(); }

    TempDir dir;
    std::string stub;
};

TEST_F(MenuControlsTest, ReloadKeepsTheManagerAndRunsTheAdFlowAgain) {
    // The address is remembered from before the reload. A count of one alone would not tell a
    // surviving manager from a replaced one.
    GameManager* manager = &GameManager::Instance(engine);
    run_until(2);
    click("LoadSceneButton");
    // Two more seconds let the reloaded menu show its ad, which takes about 1.5 s from the start
    // of the scene.
    run_until(4);
    // One load comes from SetUp and one from the button.
    EXPECT_EQ(effects("scene.load").size(), 2u);
    EXPECT_EQ(managers(), 1u);
    EXPECT_EQ(&GameManager::Instance(engine), manager);
    EXPECT_EQ(engine.app().target_frame_rate(), 120);
    EXPECT_EQ(effects("ad.init").size(), 2u);
    EXPECT_EQ(effects("ad.show").size(), 2u);
    EXPECT_EQ(errors(), 0u);
}

TEST_F(MenuControlsTest, SceneControlLoadsItsSceneAndTheManagerGoesAlong) {
    run_until(1);  // the ad object exists by now
    click("DemoButton");
    frames(2);
    EXPECT_EQ(engine.scenes().active_scene_name(), "Demo");
    EXPECT_NE(find("Stub"), nullptr);
    EXPECT_EQ(managers(), 1u);
    EXPECT_EQ(effects("ad.destroy").size(), 1u);  // the menu's ad object went with the menu
    EXPECT_EQ(errors(), 0u);
}

TEST_F(MenuControlsTest, QuitAndTheNewsCloseControl) {
    click("CloseNews");
    // The panel has to hide at the engine's current time, without waiting for a later frame.
    EXPECT_TRUE(has(engine.time(), "hide", "Canvas/targetObject"));
    click("QuitButton");
    // Quitting only raises a request, so the engine is still there to be asked about it.
    EXPECT_TRUE(engine.app().quit_requested());
}

}  // namespace
