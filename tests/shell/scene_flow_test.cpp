// The persistent manager, scene loads by name, index and reload, the offline warning
// and quitting, on scenes built by a scene source as a build would load them.
#include "platform/button.h"
#include "platform/image.h"
#include "shell/GameManager.h"
#include "shell/InternetChecker.h"
#include "shell/LoadMainScene.h"
#include "shell/QuitApplication.h"
#include "shell/SceneLoader.h"
#include "support/scene_fixture.h"

namespace {

using ts::testing::SceneTest;

// "Menu" and "Gadget" both hold a manager, a loader and a reload button; "Bare" holds
// only a loader.
std::unique_ptr<ts::Scene> build_scene(ts::Engine& e, const std::string& name) {
    auto s = std::make_unique<ts::Scene>(e, name);
    // build_scene runs again for each load, so loading "Menu" or "Gadget" always brings a new
    // manager, which then meets the one kept from before. "Bare" is the way to get a scene without
    // that.
    if (name != "Bare") s->create_path("Manager").add_component<GameManager>();
    s->create_path("Canvas/Loader").add_component<LoadMainScene>();
    ts::Object& reload = s->create_path("Canvas/Reload");
    reload.add_component<ts::Image>().catches_touches = true;
    auto& button = reload.add_component<ts::Button>();
    // The wiring sits on an object of its own, so a test can destroy the SceneLoader while the
    // button it listens to stays in the scene and can still be clicked.
    s->create_path("Canvas/ReloadWiring").add_component<SceneLoader>().LoadSceneButton.reset(&button);
    return s;
}

class SceneFlowTest : public SceneTest {
protected:
    SceneFlowTest() {
        // The order here fixes the indexes: Menu is 0, Gadget 1 and Bare 2. LoadSceneByIndex(1)
        // has to give Gadget, and 3 is the first index past the end, so a name added here changes
        // what the index cases expect.
        engine.scenes().set_build_list({"Menu", "Gadget", "Bare"});
        engine.scenes().set_source(build_scene);
    }
    // Loads `name` as the first scene: it is built at the end of frame 0 and starts in frame 1.
    void launch(const std::string& name) {
        engine.scenes().load(name);
        frames(2);
    }
    LoadMainScene& loader() { return *engine.find_component<LoadMainScene>(); }
    std::vector<GameManager*> managers() const {
        std::vector<GameManager*> out;
        // The lookup goes by type name and yields base pointers; the static_cast is right only as
        // long as the name in the string and the type in the cast agree.
        for (auto* c : engine.find_components("GameManager")) out.push_back(static_cast<GameManager*>(c));
        return out;
    }
    // Scene names in the order they were loaded, repeats included. A refused load adds no entry,
    // which lets the tests count real loads.
    std::vector<std::string> loads() const {
        std::vector<std::string> out;
        for (const auto& e : effects("scene.load")) out.push_back(e.text("scene"));
        return out;
    }
};

TEST_F(SceneFlowTest, FirstManagerIsKeptAcrossLoadsAndLaterCopiesRemoveThemselves) {
    launch("Menu");
    // The address is taken before the load and compared after it, so the test proves that this
    // very manager survived, not merely that one manager is left.
    GameManager* first = managers().at(0);
    EXPECT_TRUE(first->object().kept_across_loads());
    EXPECT_EQ(&GameManager::Instance(engine), first);

    call(loader(), "LoadSceneByName", "Gadget");
    frames(3);
    EXPECT_EQ(engine.scenes().active_scene_name(), "Gadget");
    ASSERT_EQ(managers().size(), 1u);
    EXPECT_EQ(managers()[0], first);
    EXPECT_EQ(&GameManager::Instance(engine), first);
    // The copy goes in the end of frame that loaded its scene, before its start hook could
    // run: the frame rate is set once, by the first manager.
    ASSERT_EQ(effects("destroy", "Manager").size(), 1u);
    EXPECT_EQ(effects("destroy", "Manager")[0].frame, effects("scene.load").back().frame);
    EXPECT_EQ(effects("app.framerate").size(), 1u);
    EXPECT_EQ(engine.app().target_frame_rate(), 120);
    EXPECT_EQ(errors(), 0u);
}

TEST_F(SceneFlowTest, ReloadInTheManagersOwnSceneKeepsOneManagerAndTheFrameRate) {
    launch("Menu");
    GameManager* first = managers().at(0);
    click("Canvas/Reload");
    frames(3);
    EXPECT_EQ(loads(), (std::vector<std::string>{"Menu", "Menu"}));
    ASSERT_EQ(managers().size(), 1u);
    EXPECT_EQ(managers()[0], first);
    EXPECT_EQ(engine.app().target_frame_rate(), 120);
    // Any number of frame rate effects passes here as long as each one sets 120; the test above is
    // the one that holds the count to one.
    for (const auto& e : effects("app.framerate")) EXPECT_EQ(e.get("fps")->as_int(), 120);
}

TEST_F(SceneFlowTest, InstanceMakesAKeptManagerWhenNoSceneHasOne) {
    launch("Bare");
    // No scene has supplied a manager at this point, so this call has to create one. The later
    // calls, before and after another load, must return the same object, and the single "create"
    // effect checked below confirms that nothing was made twice.
    GameManager& made = GameManager::Instance(engine);
    EXPECT_EQ(made.object().name(), "GameManager");
    EXPECT_TRUE(made.object().kept_across_loads());
    EXPECT_EQ(&GameManager::Instance(engine), &made);
    call(loader(), "LoadSceneByName", "Bare");
    frames(3);
    EXPECT_EQ(&GameManager::Instance(engine), &made);
    EXPECT_EQ(effects("create", "GameManager").size(), 1u);
    EXPECT_EQ(engine.app().target_frame_rate(), 120);  // its start hook ran after the load
}

TEST_F(SceneFlowTest, AManagerOfAnotherEngineOrOfOneThatIsGoneIsNotTheSurvivor) {
    // Held by pointer so that this engine can be destroyed in the middle of the test, while the
    // fixture's engine goes on running.
    auto earlier = std::make_unique<ts::Engine>();
    earlier->scenes().set_build_list({"Menu"});
    earlier->scenes().set_source(build_scene);
    earlier->scenes().load("Menu");
    // One step is enough: the scene is built at the end of that frame, and only the manager's
    // existence matters here, not its start hook.
    earlier->step();
    GameManager* theirs = &GameManager::Instance(*earlier);

    launch("Menu");
    ASSERT_EQ(managers().size(), 1u);
    GameManager* ours = managers()[0];
    // The recorder follows the fixture's engine only. A destroy effect here would mean that our
    // manager took the other engine's manager for the survivor and removed itself as a copy.
    EXPECT_TRUE(effects("destroy").empty());
    EXPECT_EQ(&GameManager::Instance(engine), ours);
    EXPECT_EQ(&GameManager::Instance(*earlier), theirs);

    // Each engine keeps its own survivor: a reload in the earlier engine after ours
    // started still removes its new copy.
    earlier->scenes().load("Menu");
    earlier->step();
    ASSERT_EQ(earlier->find_components("GameManager").size(), 1u);
    EXPECT_EQ(earlier->find_components("GameManager")[0], theirs);
    EXPECT_EQ(&GameManager::Instance(*earlier), theirs);

    // The earlier engine takes its manager with it. That must neither clear nor replace the
    // survivor recorded for the engine still running.
    earlier.reset();
    EXPECT_EQ(&GameManager::Instance(engine), ours);
    EXPECT_EQ(managers().size(), 1u);
}

// One load that must be refused, with the exact error it logs. The call is a function because some
// cases pass a name and others an index.
struct BadLoad {
    const char* name;
    std::function<void(LoadMainScene&)> load;
    const char* error;
};

TEST_F(SceneFlowTest, LoadsByNameAndIndexAndUnknownOnesKeepTheScene) {
    launch("Menu");
    call(loader(), "LoadSceneByIndex", 1);
    frames(2);
    EXPECT_EQ(engine.scenes().active_scene_name(), "Gadget");
    call(loader(), "ReloadCurrentScene");
    frames(2);
    call(loader(), "LoadSceneByName", "Menu");
    frames(2);
    // The accepted loads end on "Menu", the scene that each refused load below must leave active.
    EXPECT_EQ(loads(), (std::vector<std::string>{"Menu", "Gadget", "Gadget", "Menu"}));

    const BadLoad bad[] = {
        {"unknown name", [](LoadMainScene& l) { l.LoadSceneByName("Nowhere"); },
         "scene \"Nowhere\" is not in the build list; the current scene stays"},
        {"empty name", [](LoadMainScene& l) { l.LoadSceneByName(""); },
         "scene \"\" is not in the build list; the current scene stays"},
        {"index past the end", [](LoadMainScene& l) { l.LoadSceneByIndex(3); },
         "scene index 3 is not in the build list; the current scene stays"},
        {"negative index", [](LoadMainScene& l) { l.LoadSceneByIndex(-1); },
         "scene index -1 is not in the build list; the current scene stays"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        // Errors pile up over the loop, so each case is measured against the count before it and
        // must add exactly one.
        const std::size_t before = log_lines("error").size();
        ts::Object* menu_loader = find("Canvas/Loader");
        c.load(loader());
        frames(2);
        ASSERT_EQ(log_lines("error").size(), before + 1);
        EXPECT_EQ(log_lines("error").back(), c.error);
        EXPECT_EQ(engine.scenes().active_scene_name(), "Menu");
        EXPECT_EQ(find("Canvas/Loader"), menu_loader);  // the same scene, not a reload
    }
    EXPECT_EQ(loads().size(), 4u);
}

TEST_F(SceneFlowTest, SceneLoaderWithoutItsButtonIsASceneFaultAtStart) {
    launch("Menu");
    ts::Object& extra = engine.create_object("Extra");
    extra.add_component<SceneLoader>();
    // The object joins a scene that is already running; its start hook, and with it the fault,
    // comes in the next frame.
    frames(1);
    auto errs = log_lines("error");
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0], "scene fault in SceneLoader.start on Extra: field LoadSceneButton is not set");
    click("Canvas/Reload");  // the first loader's wiring still works
    frames(2);
    EXPECT_EQ(loads(), (std::vector<std::string>{"Menu", "Menu"}));
}

TEST_F(SceneFlowTest, ReloadListenerOfADestroyedLoaderDoesNothing) {
    launch("Menu");
    // Only the object with the SceneLoader goes. The button is on "Canvas/Reload" and still takes
    // the click, so its listener has to notice that its owner is gone: no second load and no
    // error.
    engine.destroy(find("Canvas/ReloadWiring")->get_component<SceneLoader>().object());
    frames(1);
    click("Canvas/Reload");
    frames(2);
    EXPECT_EQ(loads(), std::vector<std::string>{"Menu"});
    EXPECT_EQ(errors(), 0u);
}

TEST_F(SceneFlowTest, QuitAppAsksTheApplicationToEnd) {
    auto& quit = add<QuitApplication>("Canvas/Quit");
    start();
    frames(1);
    call(quit, "QuitApp");
    // Quitting is a request noted by the application, so the process goes on and the test can look
    // at the flag and the effect.
    EXPECT_TRUE(engine.app().quit_requested());
    EXPECT_EQ(effects("app.quit").size(), 1u);
}

class OfflineWarningTest : public SceneTest {
protected:
    // The warning object starts hidden and is handed to the checker as its Check reference, so any
    // later show or hide of it comes from the checker's polling.
    OfflineWarningTest() { add<InternetChecker>("Canvas/Checker").Check.reset(&hidden("Canvas/Offline")); }
    // The warning's state after the frame: the last show or hide of it.
    std::string warning_after_frame() {
        engine.step();
        const auto& all = effects();
        // Searches from the newest effect back and accepts only those of the frame just stepped,
        // so a state set in an earlier frame is not mistaken for a current one. A frame that
        // leaves the warning alone gives "none".
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->target == "Canvas/Offline" && it->frame == engine.frame()) return std::string(ts::name(it->kind));
        return "none";
    }
};

TEST_F(OfflineWarningTest, WarningFollowsReachabilityWithinOneFrame) {
    start();
    EXPECT_EQ(warning_after_frame(), "hide");  // polled from its first frame on
    engine.set_reachability(ts::Reachability::NotReachable);
    EXPECT_EQ(warning_after_frame(), "show");
    EXPECT_EQ(warning_after_frame(), "show");  // set every frame
    // Carrier data and local area network both count as online; each is tried after an offline
    // frame, so the hide must follow from the change.
    engine.set_reachability(ts::Reachability::ViaCarrierData);
    EXPECT_EQ(warning_after_frame(), "hide");
    engine.set_reachability(ts::Reachability::NotReachable);
    EXPECT_EQ(warning_after_frame(), "show");
    engine.set_reachability(ts::Reachability::ViaLocalArea);
    EXPECT_EQ(warning_after_frame(), "hide");
}

}  // namespace
