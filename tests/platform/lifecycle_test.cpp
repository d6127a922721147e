// Component lifecycle: creation, start, per-frame and disable hooks, across showing,
// hiding, destroying and scene loads.
#include "support/scene_fixture.h"

namespace ts {
namespace {

// One list shared by all Hooked components, so that it shows the order of hooks across objects and
// can still be read after they are destroyed. An entry reads "a:create@0": tag, hook, frame.
std::vector<std::string> g_hooks;

class Hooked : public Component {
    TS_COMPONENT(Hooked)
public:
    // Must be set before the create hook runs, or that entry has no name in front.
    std::string tag;
    Hooked() { request_frames(); }
    void on_create() override { note("create"); }
    void on_start() override { note("start"); }
    void on_frame() override {
        // Only the first frame is noted, so the expected lists stay short however many frames run.
        // The count outlives hiding, so showing the object again does not note a second one.
        if (frames_seen++ < 1) note("frame");
    }
    void on_disable() override { note("disable"); }
    void Poke() { note("poke"); }
    // Leaves one parked run and one pending call, both 100 s away, for the unload test to count.
    void Wait() {
        start_sequence("Long", Long());
        call_later("Poke", 100);
    }
    Sequence Long() { co_await wait_seconds(100); }
    int frames_seen = 0;

private:
    void note(const char* what) {
        g_hooks.push_back(tag + ":" + what + "@" + std::to_string(engine().frame()));
    }
};
void Hooked::bind(Binder<Hooked>& b) {
    TS_FIELD(b, tag);
    // Bound so that the tests and call_later can reach Poke by its name.
    TS_OPERATION(b, Poke);
    TS_OPERATION(b, Wait);
}
TS_REGISTER_COMPONENT(Hooked)

class LifecycleTest : public testing::SceneTest {
protected:
    // The fixture is built anew for each test, so no test sees the hooks of the one before.
    LifecycleTest() { g_hooks.clear(); }
    Hooked& hooked(std::string_view path, std::string tag) {
        auto& h = add<Hooked>(path);
        h.tag = std::move(tag);
        return h;
    }
};

TEST_F(LifecycleTest, CreationInFileOrderStartBeforeInputsAndFramesOnlyWhileActive) {
    hooked("A", "a");
    hooked("A/B", "b");
    Hooked& c = hooked("C", "c");
    // Hidden before the start, so C gets neither a create nor a start hook.
    hidden("C");
    start();
    EXPECT_EQ(g_hooks, (std::vector<std::string>{"a:create@0", "b:create@0"}));
    auto& a = *find("A")->find_component<Hooked>();
    // Due at time 0, so it runs in the first frame, after both start hooks and before the frame
    // hooks.
    call_at(0, a, "Poke");
    frames(2);
    // The second frame leaves no entry, since a frame hook is noted once per component.
    EXPECT_EQ(g_hooks, (std::vector<std::string>{"a:create@0", "b:create@0", "a:start@0", "b:start@0", "a:poke@0", "a:frame@0",
                                                 "b:frame@0"}));
    EXPECT_FALSE(c.started());
}

TEST_F(LifecycleTest, ShowingCreatesInsideTheCallAndStartsAfterTheInputsOfThatFrame) {
    hooked("Panel", "p");
    hidden("Panel");
    start();
    frames(1);
    // At 120 frames per second, frame 1 falls at 0.0083 s and frame 2 at 0.0167 s, so an input
    // asked for at 0.01 s runs in frame 2.
    engine.queue_input(engine.time() + 0.01, [this] {
        find("Panel")->show();
        // Marks the moment show() returns: the create entry must come before it and the start
        // entry after it.
        g_hooks.push_back("after show");
    });
    run_for(0.02);
    // Stops here if entries are missing, because the lines below index the list.
    ASSERT_GE(g_hooks.size(), 3u);
    EXPECT_EQ(g_hooks[0], "p:create@2");
    EXPECT_EQ(g_hooks[1], "after show");
    EXPECT_EQ(g_hooks[2], "p:start@2");
}

TEST_F(LifecycleTest, HidingAnAncestorDisablesAndShowingAgainDoesNotCreateTwice) {
    hooked("Root/Child", "c");
    start();
    frames(1);
    // Both calls fall between frames, so the disable entry still carries frame 0. Showing again
    // adds neither a create nor a start.
    find("Root")->hide();
    find("Root")->show();
    frames(1);
    EXPECT_EQ(g_hooks, (std::vector<std::string>{"c:create@0", "c:start@0", "c:frame@0", "c:disable@0"}));
}

TEST_F(LifecycleTest, EverySetOfTheShownFlagIsRecordedEvenWithoutAChange) {
    obj("X");
    start();
    // X is shown already, so neither of these two calls changes anything, yet each leaves its
    // line.
    find("X")->show();
    find("X")->show();
    find("X")->hide();
    EXPECT_EQ(lines({"show", "hide"}), (std::vector<std::string>{"0.000 show X", "0.000 show X", "0.000 hide X"}));
}

// At 120 frames per second a 32-bit count of frames would run out after 207 days.
TEST_F(LifecycleTest, FramesAreCountedInSixtyFourBits) {
    // Checked at compile time, because no run of the tests could last long enough to show a
    // narrower count overflowing.
    static_assert(std::is_same_v<decltype(engine.frames_run()), std::int64_t>);
    static_assert(std::is_same_v<decltype(engine.frame()), std::int64_t>);
    EXPECT_EQ(engine.frames_run(), 0);
    frames(3);
    EXPECT_EQ(engine.frames_run(), 3);
    // frames_run() is a count and frame() an index from 0, so after three frames they give 3 and
    // 2.
    EXPECT_EQ(engine.frame(), 2);
}

TEST_F(LifecycleTest, DestroyHappensAtTheEndOfTheFrameOrAfterItsDelay) {
    hooked("Now", "n");
    hooked("Later", "l");
    start();
    frames(1);
    engine.destroy(*find("Now"));
    engine.destroy(*find("Later"), 5);
    // Still found, because destroy() takes effect only when the next frame ends.
    EXPECT_NE(find("Now"), nullptr);
    frames(1);
    EXPECT_EQ(find("Now"), nullptr);
    run_until(4.99);
    EXPECT_NE(find("Later"), nullptr);
    run_until(5.01);
    EXPECT_EQ(find("Later"), nullptr);
    EXPECT_EQ(times("destroy", "Later"), std::vector<double>{5.0});
    // The 5 s count from time 0, and 5 × 120 puts the disable hook in frame 600.
    EXPECT_NE(std::find(g_hooks.begin(), g_hooks.end(), "l:disable@600"), g_hooks.end());
}

// Scene loads through the scene manager, with a source that builds scenes in code.
class SceneLoadTest : public LifecycleTest {
protected:
    SceneLoadTest() {
        // Order matters: load(1) further down relies on "second" being at index 1.
        engine.scenes().set_build_list({"first", "second"});
        engine.scenes().set_source([](Engine& e, const std::string& name) {
            auto s = std::make_unique<Scene>(e, name);
            // The tag is set as soon as the component is added, before the scene goes live, so its
            // create entry carries the scene's name.
            s->create("Only-" + name).add_component<Hooked>().tag = name;
            return s;
        });
    }
};

TEST_F(SceneLoadTest, OldSceneDisablesThenNewSceneCreatesAtEndOfFrameAndStartsNextFrame) {
    hooked("Kept", "kept");
    hooked("Gone", "gone");
    start();
    // Has to be asked for before the load, which otherwise takes the object away as it does Gone.
    engine.keep_across_loads(*find("Kept"));
    frames(1);
    // Drops the entries of frame 0, so what follows comes from the load alone.
    g_hooks.clear();
    engine.scenes().load("second");
    EXPECT_EQ(engine.scenes().active_scene_name(), "test");  // not before the end of the frame
    frames(1);
    EXPECT_EQ(engine.scenes().active_scene_name(), "second");
    // Kept has no entry: it is neither disabled nor created again. The new scene's start waits for
    // the next frame.
    EXPECT_EQ(g_hooks, (std::vector<std::string>{"gone:disable@1", "second:create@1"}));
    frames(1);
    EXPECT_EQ(g_hooks.back(), "second:frame@2");
    EXPECT_NE(find("Kept"), nullptr);
    EXPECT_EQ(find("Gone"), nullptr);
    EXPECT_TRUE(has(1.0 / 120, "scene.load", "", "scene", "second"));
}

// One refused load and the exact error it must log. The load is held as a function because some
// cases go by name and others by index.
struct BadLoad {
    const char* name;
    std::function<void(SceneManager&)> load;
    const char* error;
};

TEST_F(SceneLoadTest, UnknownNameOrIndexLogsAnErrorAndKeepsTheCurrentScene) {
    const BadLoad cases[] = {
        {"name", [](SceneManager& m) { m.load(std::string("nowhere")); }, "scene \"nowhere\" is not in the build list; the current scene stays"},
        {"index", [](SceneManager& m) { m.load(7); }, "scene index 7 is not in the build list; the current scene stays"},
        {"negative", [](SceneManager& m) { m.load(-1); }, "scene index -1 is not in the build list; the current scene stays"},
    };
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.clear();
        c.load(engine.scenes());
        // A load takes effect at the end of a frame, so a wrongly accepted one would show only
        // after this.
        frames(1);
        EXPECT_EQ(engine.scenes().active_scene_name(), "test");
        EXPECT_EQ(log_lines("error"), std::vector<std::string>{c.error});
    }
    // A valid index still loads after the three refusals.
    engine.scenes().load(1);
    frames(1);
    EXPECT_EQ(engine.scenes().active_scene_name(), "second");
}

// Disable hooks that add objects while the scene unloads: every root that was there is
// still disabled once, and what they added goes with the scene.
class Spawner : public Component {
    TS_COMPONENT(Spawner)
public:
    void on_disable() override {
        // Each call adds an object to the scene while its roots are being disabled.
        for (int i = 0; i < 16; ++i) engine().create_object("Spawned" + std::to_string(i));
    }
};
// Nothing to bind: Spawner acts only through its disable hook.
void Spawner::bind(Binder<Spawner>&) {}
TS_REGISTER_COMPONENT(Spawner)

TEST_F(SceneLoadTest, DisableHooksThatAddObjectsDuringTheUnloadDoNotDisturbIt) {
    // Before and After stand on either side of Spawner, so the new objects appear with one root
    // disabled and another still to come.
    hooked("Before", "before");
    add<Spawner>("Spawner");
    hooked("After", "after");
    start();
    frames(1);
    g_hooks.clear();
    engine.scenes().load("second");
    frames(1);
    EXPECT_EQ(g_hooks, (std::vector<std::string>{"before:disable@1", "after:disable@1", "second:create@1"}));
    // Shows that the hook ran and its objects were really made, so that their absence below means
    // they were removed.
    EXPECT_EQ(effects("create").size(), 16u);
    EXPECT_EQ(find("Spawned0"), nullptr);
    EXPECT_EQ(engine.scenes().active_scene_name(), "second");
}

TEST_F(SceneLoadTest, UnloadLeavesNoParkedRunOrPendingCallBehind) {
    auto& h = hooked("Busy", "busy");
    start();
    call(h, "Wait");
    EXPECT_EQ(engine.scheduler().parked_runs(), 1u);
    EXPECT_EQ(engine.scheduler().pending_calls(), 1u);
    const auto tracked_before = engine.handles().live();
    engine.scenes().load("first");
    frames(1);
    // Both waits had almost 100 s to go, so they can only have been dropped by the unload, not
    // finished.
    EXPECT_EQ(engine.scheduler().parked_runs(), 0u);
    EXPECT_EQ(engine.scheduler().pending_calls(), 0u);
    // One object and one component went, one of each came.
    EXPECT_EQ(engine.handles().live(), tracked_before);
}

}  // namespace
}  // namespace ts
