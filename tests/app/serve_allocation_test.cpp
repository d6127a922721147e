// What the serve path takes from the heap once warm: nothing. The busiest shipped script
// (the combining gadget's) is played by touch through a served session, the scene is
// reloaded by its own reload button, and the script is played again; every frame of the
// second play from 2 s after the load (the scene's start-up done) is counted, from the
// inputs queued to the stream messages written for a page. The same is counted for the
// engine alone, its clicks delivered straight: what the engine itself takes for the scene's
// doings (an object the scene makes at run time). The serve path is the difference.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "allocation_count.h"
#include "app/serve_hub.h"
#include "app_support.h"
#include "platform/scene_loader.h"
#include "session/frame_rate.h"

namespace ts::testing {
namespace {

namespace fs = std::filesystem;

struct Counted {
    std::size_t allocations = 0;
    std::uint64_t effects = 0;
    std::int64_t frames = 0;
};

// Plays `clicks` by touch from game time 0, reloads the scene by `reload`, plays them again
// and counts the second play's frames from 2 s after the load (unused in the builds that
// count no allocations: the sanitizers').
[[maybe_unused]] Counted count(const std::vector<std::pair<double, std::string>>& clicks, const std::string& reload,
                               const std::function<void(session::Input)>& submit, const std::function<void()>& frame,
                               const std::function<double()>& time, const std::function<std::uint64_t()>& effects) {
    Counted c;
    auto play = [&](double start, double count_from) {
        std::size_t next = 0;
        const double end = start + clicks.back().first + 8;
        while (time() < end) {
            const double now = time();
            for (; next < clicks.size() && start + clicks[next].first <= now; ++next) submit({session::InputKind::Click, clicks[next].second, 0});
            const std::uint64_t effects_before = effects();
            const std::size_t before = allocations();
            frame();
            if (now < count_from) continue;
            c.allocations += allocations() - before;
            c.effects += effects() - effects_before;
            ++c.frames;
        }
    };
    play(0, 1e9);
    submit({session::InputKind::Click, reload, 0});
    frame();
    frame();
    const double start = time();
    play(start, start + 2);
    return c;
}

TEST(ServeAllocations, NoneForTheEffectsOfAWarmSession) {
#if !TOYSIM_COUNT_ALLOCATIONS
    GTEST_SKIP() << "counted in the normal build";
#else
    if (!ComponentRegistry::find("NewsManager")) GTEST_SKIP() << "the game components are not built in";
    const char* src = std::getenv("TOYSIM_SOURCE_DIR");
    const fs::path scenes = fs::path(src ? src : TOYSIM_SOURCE_DIR) / "scenes";

    // The script's clicks, on the objects' paths.
    Engine scratch;
    SceneLoadResult scene = build_scene_from_file(scratch, (scenes / "torvane.json").string(), "Torvane");
    ASSERT_TRUE(scene.ok());
    scratch.replace_scene(std::move(scene.scene));
    std::vector<std::pair<double, std::string>> clicks;
    std::ifstream in(scenes / "torvane.combining.play");
    for (std::string line; std::getline(in, line);) {
        std::istringstream l(line);
        double at;
        std::string verb, target;
        if (line.empty() || line[0] == '#' || !(l >> at >> verb >> target) || verb != "click") continue;
        if (Object* o = scratch.find_object(target)) clicks.push_back({at, o->path()});
    }
    ASSERT_GT(clicks.size(), 20u);
    Object* reload = scratch.find_object("LoadSceneButton");
    ASSERT_TRUE(reload);

    app::ServeOptions o;
    o.scenes = scenes.string();
    o.start = "Torvane";
    app::ServedEngine served(o);
    ASSERT_EQ(served.open(), "");
    auto client = served.hub().connect(1);
    std::uint64_t loads = 0;
    const Counted serve = count(
        clicks, reload->path(), [&](session::Input i) { ASSERT_TRUE(served.submit(std::move(i))); },
        [&] {
            served.run_frame();
            std::lock_guard lock(client->m);
            loads += client->pending.find("event: scene\n") != std::string::npos;
            client->pending.clear();  // written to the page
        },
        [&] { return served.hub().time(); }, [&] { return served.hub().sequence(); });
    EXPECT_EQ(loads, 1u) << "the reload button loads the scene again";

    // The engine alone, its clicks delivered straight, by the frame rule every session follows.
    Engine engine;
    engine.set_step(1.0 / o.fps);
    engine.random().seed(o.seed);
    SceneLoadResult alone = build_scene_from_file(engine, (scenes / "torvane.json").string(), "Torvane");
    ASSERT_TRUE(alone.ok());
    const BuildListResult build = load_build_list((scenes / "build.json").string());
    use_build_list(engine, build.list);
    engine.replace_scene(std::move(alone.scene));
    std::vector<std::string> due;
    const Counted bare = count(
        clicks, reload->path(), [&](session::Input i) { due.push_back(std::move(i.path)); },
        [&] {
            session::follow_target_frame_rate(engine, o.fps);
            const double at = engine.frames_run() == 0 ? 0.0 : engine.scheduler().time_of(engine.frame() + 1);
            for (const std::string& path : due)
                engine.queue_input(at, [&engine, p = &path] {
                    if (Object* target = engine.find_object(*p)) engine.click(*target);
                });
            engine.step();
            due.clear();
        },
        [&] { return engine.time(); }, [&] { return engine.trace().count(); });

    ASSERT_GT(serve.effects, 200u);
    EXPECT_EQ(serve.effects, bare.effects) << "both played alike";
    const std::size_t serve_path = serve.allocations - std::min(serve.allocations, bare.allocations);
    std::printf("measure: serve path once warm: %zu allocations in %lld frames with %llu effects, %.3f per effect (goal 0); "
                "the engine alone in the same frames: %zu\n",
                serve_path, static_cast<long long>(serve.frames), static_cast<unsigned long long>(serve.effects),
                static_cast<double>(serve_path) / static_cast<double>(serve.effects), bare.allocations);
    EXPECT_EQ(serve.allocations, bare.allocations) << "what the serve path took itself";
#endif
}

}  // namespace
}  // namespace ts::testing
