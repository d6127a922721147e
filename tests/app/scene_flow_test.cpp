// Scene loads by name and index through the build list, with a kept object surviving.
#include "app_support.h"
#include "platform/engine.h"
#include "platform/scene_loader.h"

namespace ts::testing {
namespace {

// A load is requested and then carried out by the next step(), so each check follows a step. The
// recorder is attached before the first load, so that the failed one's log entry is caught.
TEST(SceneFlow, LoadsByNameAndIndexKeepingAMarkedObject) {
    TempDir dir;
    dir.write("menu.json", R"({"objects": [{"name": "Manager", "components": [{"Probe": {}}]}, {"name": "MenuPanel"}]})");
    dir.write("game.json", R"({"objects": [{"name": "GamePanel", "components": [{"SoundSource": {}}]}]})");
    dir.write("broken.json", R"({"objects": [{"name": "X", "components": [{"Nope": {}}]}]})");
    const std::string build = dir.write("build.json", R"({"scenes": [
        {"index": 0, "name": "Menu", "file": "menu.json"},
        {"index": 1, "name": "Game", "file": "game.json"},
        {"index": 2, "name": "Broken", "file": "broken.json"}]})");
    BuildListResult list = load_build_list(build);
    ASSERT_TRUE(list.ok());

    Engine engine;
    TraceRecorder recorder(engine.trace());
    use_build_list(engine, list.list);
    ASSERT_EQ(load_scene_file(engine, list.list.by_name("Menu")->path, "Menu"), "");
    engine.step();
    // Keep marks the Manager through its Probe, the first component. Loading Game then removes
    // MenuPanel but not the Manager.
    engine.invoke(*engine.find_object("Manager")->components()[0], "Keep");

    engine.scenes().load("Game");
    engine.step();
    EXPECT_EQ(engine.scenes().active_scene_name(), "Game");
    EXPECT_NE(engine.find_object("Manager"), nullptr) << "the marked object stays";
    EXPECT_EQ(engine.find_object("MenuPanel"), nullptr);
    EXPECT_NE(engine.find_object("GamePanel"), nullptr);

    // Index 2 is in the build list, but its file uses an unknown component. The load fails as a
    // whole: Game stays active, and the error entry gives the file and the JSON path.
    engine.scenes().load(2);
    engine.step();
    EXPECT_EQ(engine.scenes().active_scene_name(), "Game") << "a scene that fails to load leaves the current one";
    ASSERT_FALSE(recorder.of(EffectKind::LogError).empty());
    EXPECT_EQ(recorder.of(EffectKind::LogError).back().text("message"),
              dir.path("broken.json") + ": $.objects[0].components[0].Nope: unknown component type \"Nope\"; the current scene stays");

    // Index 0 works after the failure. The menu file describes a Manager as well, so MenuPanel is
    // what shows that it was loaded.
    engine.scenes().load(0);
    engine.step();
    EXPECT_EQ(engine.scenes().active_scene_name(), "Menu");
    EXPECT_NE(engine.find_object("MenuPanel"), nullptr);
}

}  // namespace
}  // namespace ts::testing
