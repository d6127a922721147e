// Every shipped scene loads without a fault and keeps the scene conventions; every
// shipped script plays on its scene; the demo plays the same twice.
#include <filesystem>
#include <map>

#include "app_support.h"
#include "platform/button.h"
#include "platform/engine.h"
#include "platform/scene_loader.h"
#include "platform/script.h"

namespace ts::testing {
namespace {

namespace fs = std::filesystem;

fs::path scenes_dir() { return fs::path(source_dir()) / "scenes"; }

// The extension is compared with its dot, so callers pass ".json" or ".play". Only the top level
// of the folder is read, and build.json is left out because it lists the scenes and is not one
// itself.
std::vector<fs::path> shipped(const std::string& ext) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(scenes_dir()))
        if (e.path().extension() == ext && e.path().filename() != "build.json") out.push_back(e.path());
    // directory_iterator gives entries in no specified order; sorting makes runs and their failure
    // output comparable.
    std::sort(out.begin(), out.end());
    return out;
}

// The scene a script belongs to: demo.play and demo.open.play go with demo.json.
fs::path scene_of(const fs::path& script) {
    // The cut is at the first dot. path::stem() would cut at the last and turn demo.open.play into
    // demo.open, so the script would be paired with demo.open.json.
    std::string stem = script.filename().string();
    return script.parent_path() / (stem.substr(0, stem.find('.')) + ".json");
}

class ShippedScenes : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so one missing helper skips every test on
    // this fixture, not just those that play the demo.
    void SetUp() override {
        // The demo wires the timed show/hide helpers, which live with the game components.
        if (!ComponentRegistry::find("CreateObj") || !ComponentRegistry::find("DestroyObj"))
            GTEST_SKIP() << "the timed show/hide helpers are not built in";
    }
};

TEST_F(ShippedScenes, LoadWithoutFaultsAndTheBuildListNamesThemAll) {
    BuildListResult build = load_build_list((scenes_dir() / "build.json").string());
    ASSERT_TRUE(build.ok()) << build.issues.front().line();
    for (const auto& entry : build.list.scenes) {
        // A new engine for each entry keeps one scene's objects out of the next one's load.
        Engine engine;
        SceneLoadOptions all;
        all.all_faults = true;
        SceneLoadResult r = build_scene_from_file(engine, entry.path, entry.name, all);
        EXPECT_TRUE(r.ok()) << r.error();
    }
    // The loop above goes from list to files; this one goes from files to list, so a scene file
    // added without a build entry fails here.
    for (const auto& file : shipped(".json"))
        EXPECT_NE(build.list.by_path(file.string()), nullptr) << file << " is not in the build list";
}

// No dead ends: every scene but the menu has a control that loads the menu.
TEST_F(ShippedScenes, EverySceneButTheMenuHasAControlBackToIt) {
    BuildListResult build = load_build_list((scenes_dir() / "build.json").string());
    ASSERT_TRUE(build.ok()) << build.issues.front().line();
    const BuildEntry* menu = build.list.by_name("Menu");
    ASSERT_NE(menu, nullptr);
    for (const auto& entry : build.list.scenes) {
        if (entry.name == menu->name) continue;
        Engine engine;
        SceneLoadResult r = build_scene_from_file(engine, entry.path, entry.name);
        ASSERT_TRUE(r.ok()) << r.error();
        bool back = false;
        // Only a direct way back counts: a button whose own click call loads the menu, by name or
        // by index. A button leading to another scene that has such a control does not. The calls
        // are inspected, not clicked.
        r.scene->for_each_object([&](Object& o) {
            if (auto* b = o.find_component<Button>())
                for (const auto& c : b->onClick.calls())
                    back = back || (c.operation->name == "LoadSceneByName" && c.argument == Value(menu->name)) ||
                           (c.operation->name == "LoadSceneByIndex" && c.argument == Value(menu->index));
        });
        EXPECT_TRUE(back) << entry.name << " has no way back to the menu";
    }
}

// An object or asset that one field of a game component refers to is named after
// that field; one that serves several fields may be named otherwise.
TEST_F(ShippedScenes, ReferencedObjectsAndAssetsAreNamedAfterTheirField) {
    for (const auto& file : shipped(".json")) {
        Engine engine;
        SceneLoadResult r = build_scene_from_file(engine, file.string(), "S");
        ASSERT_TRUE(r.ok()) << r.error();
        struct Use {
            std::string owner, field, target_name;
        };
        // Filled afresh for each scene file, so a target used once in each of two scenes still
        // counts as single-use in both.
        std::map<std::string, std::vector<Use>> uses;  // by target
        r.scene->for_each_object([&](Object& o) {
            for (const auto& c : o.components()) {
                if (is_engine_element(c->type_name())) continue;
                for (const auto& f : c->type().fields) {
                    // Lists are passed over because several elements could not all carry the one
                    // field's name.
                    if (!f.is_empty || f.kind.rfind("list<", 0) == 0) continue;
                    const Value v = f.read(*c);
                    if (!v.is_string()) continue;
                    std::string target = v.as_string();
                    std::string name = target;
                    if (f.kind != "sprite" && f.kind != "clip" && f.kind != "asset") {
                        // Reduces an object reference to its last path part: "Canvas/Panel#X"
                        // becomes "Canvas/Panel", then "Panel". With no slash, rfind gives npos,
                        // and npos + 1 wraps to 0, so the whole name is kept.
                        name = target.substr(0, target.find('#'));
                        name = name.substr(name.rfind('/') + 1);
                    }
                    // The key drops everything from '#', so references of one kind that differ
                    // only after it count as uses of the same target.
                    uses[f.kind + ":" + target.substr(0, target.find('#'))].push_back({c->describe(), f.name, name});
                }
            }
        });
        for (const auto& [target, list] : uses) {
            // Two uses free the target from the rule, even when both come from the same field on
            // different components.
            if (list.size() != 1) continue;
            EXPECT_EQ(list[0].target_name, list[0].field) << file.filename() << ": " << list[0].owner << " field " << list[0].field << " refers to " << target;
        }
    }
}

TEST_F(ShippedScenes, ScriptsPlayWithEveryStateDeclared) {
    for (const auto& script : shipped(".play")) {
        app::PlayOptions o;
        o.scene = scene_of(script).string();
        o.script = script.string();
        // The search for "problem" below includes the quotes, so it relies on JSON output, where a
        // key is written that way.
        o.format = "jsonl";
        Outcome r = play(o);
        ASSERT_EQ(r.code, 0) << script << ": " << r.err;
        EXPECT_EQ(r.out.find("has no state"), std::string::npos) << script << " plays a state its player does not declare";
        EXPECT_EQ(r.out.find("\"problem\""), std::string::npos) << script << " has an input that could not be delivered";
    }
}

TEST_F(ShippedScenes, DemoShowsThePanelHidesItAndPlaysTheSameTwice) {
    app::PlayOptions o;
    o.scene = (scenes_dir() / "demo.json").string();
    o.script = (scenes_dir() / "demo.play").string();
    Outcome first = play(o);
    Outcome second = play(o);
    ASSERT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(first.out, second.out);
    // Each line is searched for separately, so their order is not checked, but column spacing must
    // match exactly. The second column is the time multiplied by 120: 0.500 gives 60, and 481 /
    // 120 prints as 4.008.
    for (const char* line : {"    0.500       60  show                 Canvas/Panel\n",
                             "    0.500       60  sound.play           Canvas/ClickSound        clip=\"ClickSound\"\n",
                             "    1.500      180  show                 Canvas/Panel/Badge\n",
                             "    4.008      481  hide                 Canvas/Panel\n"})
        EXPECT_NE(first.out.find(line), std::string::npos) << line << "in\n" << first.out;
    EXPECT_EQ(first.out.find("log."), std::string::npos) << first.out;
}

}  // namespace
}  // namespace ts::testing
