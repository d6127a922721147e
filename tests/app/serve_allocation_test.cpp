// What the serve path takes from the heap for each effect once warm: the engine thread's
// gathering, the fold into rows and a delta, and the stream messages of one page. The
// goal is none; the figure is printed, and held to the goal only with TOYSIM_GOALS=1
// (it is a measurement, not a pass or fail of the behaviour).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "allocation_count.h"
#include "app/serve_hub.h"
#include "app_support.h"
#include "platform/scene_loader.h"

namespace ts::testing {
namespace {

namespace fs = std::filesystem;

TEST(ServeAllocations, PerEffectOnceWarm) {
#if !TOYSIM_COUNT_ALLOCATIONS
    GTEST_SKIP() << "counted in the normal build";
#else
    if (!ComponentRegistry::find("NewsManager")) GTEST_SKIP() << "the game components are not built in";
    const char* src = std::getenv("TOYSIM_SOURCE_DIR");
    const fs::path scenes = fs::path(src ? src : TOYSIM_SOURCE_DIR) / "scenes";

    // The shipped Torvane script's clicks, on the objects' paths.
    Engine scratch;
    SceneLoadResult scene = build_scene_from_file(scratch, (scenes / "torvane.json").string(), "Torvane");
    ASSERT_TRUE(scene.ok());
    scratch.replace_scene(std::move(scene.scene));
    std::vector<std::pair<double, std::string>> clicks;
    std::ifstream in(scenes / "torvane.play");
    for (std::string line; std::getline(in, line);) {
        std::istringstream l(line);
        double at;
        std::string verb, target;
        if (line.empty() || line[0] == '#' || !(l >> at >> verb >> target) || verb != "click") continue;
        if (target.size() > 1 && target.front() == '"') target = target.substr(1, target.size() - 2);
        if (Object* o = scratch.find_object(target)) clicks.push_back({at, o->path()});
    }
    ASSERT_GT(clicks.size(), 5u);

    app::ServeOptions o;
    o.scenes = scenes.string();
    o.start = "Torvane";
    app::ServedEngine served(o);
    ASSERT_EQ(served.open(), "");
    auto client = served.hub().connect(1);
    const double last = clicks.back().first + 4;
    const double warm = last / 2;  // the first half warms every buffer up
    std::size_t next = 0, counted = 0;
    std::uint64_t effects_counted = 0;
    while (served.hub().time() < last) {
        const double now = served.hub().time();
        for (; next < clicks.size() && clicks[next].first <= now; ++next) served.submit({session::InputKind::Click, clicks[next].second, 0});
        const std::uint64_t effects_before = served.hub().sequence();
        const std::size_t before = allocations();
        served.run_frame();
        const std::size_t after = allocations();
        {
            std::lock_guard lock(client->m);
            client->queue.clear();
            client->bytes = 0;
        }
        if (now >= warm) {
            counted += after - before;
            effects_counted += served.hub().sequence() - effects_before;
        }
    }
    ASSERT_GT(effects_counted, 50u);
    const double per_effect = static_cast<double>(counted) / static_cast<double>(effects_counted);
    std::printf("measure: serve path once warm: %zu allocations for %llu effects, %.2f per effect (goal 0)\n", counted,
                static_cast<unsigned long long>(effects_counted), per_effect);
    if (const char* g = std::getenv("TOYSIM_GOALS"); g && std::string(g) == "1") {
        EXPECT_EQ(counted, 0u);
    }
#endif
}

}  // namespace
}  // namespace ts::testing
