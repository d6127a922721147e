// The serve path's share of a frame, on the engine thread, without HTTP: the busiest
// shipped script (the combining gadget's) played by touch through a served session with
// one page, the scene reloaded by its reload button between plays; against the same plays
// on the engine alone (clicks delivered straight), measured in the same run.
//   allocs_per_effect        heap allocations the serve path adds per effect once warm (goal 0;
//                            a text no play showed before takes its room once)
//   serve_ns_per_effect      thread CPU time the serve path adds per effect: delivery,
//                            gathering, fold into rows, picture, log and delta, stream text
//   engine_us_per_frame      the engine alone, per frame; serve_vs_engine the ratio of the two
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/allocation_count.h"
#include "app/serve_hub.h"
#include "platform/scene_loader.h"
#include "session/frame_rate.h"

namespace {

double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

namespace fs = std::filesystem;
using Clicks = std::vector<std::pair<double, std::string>>;

struct Measured {
    std::size_t allocations = 0;
    std::uint64_t effects = 0;
    std::int64_t frames = 0;
    double seconds = 0;
};

// One transport: what it is handed, a frame of it, its game time and its effects so far.
struct Driven {
    std::function<void(const std::string&)> click;
    std::function<void()> frame;
    std::function<double()> time;
    std::function<std::uint64_t()> effects;
};

// The script `warm` + `plays` times, the scene reloaded before each; the last `plays` are
// measured from 2 s after their loads.
Measured drive(const Clicks& clicks, const std::string& reload, int warm, int plays, const Driven& d) {
    Measured m;
    for (int play = 0; play < warm + plays; ++play) {
        if (play > 0) {
            d.click(reload);
            d.frame();
            d.frame();
        }
        const double start = d.time(), from = play >= warm ? start + 2 : 1e18, end = start + clicks.back().first + 8;
        for (std::size_t next = 0; d.time() < end;) {
            for (; next < clicks.size() && start + clicks[next].first <= d.time(); ++next) d.click(clicks[next].second);
            const std::uint64_t e0 = d.effects();
            const std::size_t a0 = ts::testing::allocations();
            const double t0 = thread_seconds();
            const bool counted = d.time() >= from;
            d.frame();
            if (!counted) continue;
            m.seconds += thread_seconds() - t0;
            m.allocations += ts::testing::allocations() - a0;
            m.effects += d.effects() - e0;
            ++m.frames;
        }
    }
    return m;
}

void ServePathPerEffect(benchmark::State& state) {
    const fs::path scenes = fs::path(TOYSIM_SOURCE_DIR) / "scenes";
    ts::Engine scratch;
    ts::SceneLoadResult loaded = ts::build_scene_from_file(scratch, (scenes / "torvane.json").string(), "Torvane");
    if (!loaded.ok()) return state.SkipWithError("torvane.json does not load");
    scratch.replace_scene(std::move(loaded.scene));
    Clicks clicks;
    std::ifstream in(scenes / "torvane.combining.play");
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        double at;
        std::string verb, name;
        if (!line.empty() && line[0] != '#' && words >> at >> verb >> name && verb == "click")
            if (ts::Object* o = scratch.find_object(name)) clicks.push_back({at, o->path()});
    }
    const std::string reload = scratch.find_object("LoadSceneButton")->path();
    // Plays go through the scene's random choices (which explosion): the warm ones have
    // met each text a play shows before the measured ones.
    const int warm = 12, plays = 4;

    Measured serve, alone;
    for (auto _ : state) {
        ts::app::ServeOptions o;
        o.scenes = scenes.string();
        o.start = "Torvane";
        ts::app::ServedEngine served(o);
        if (!served.open().empty()) return state.SkipWithError("the session does not open");
        auto page = served.hub().connect(1);
        serve = drive(clicks, reload, warm, plays,
                      {[&](const std::string& p) { served.submit({ts::session::InputKind::Click, p}); },
                       [&] {
                           served.run_frame();
                           std::lock_guard lock(page->m);
                           page->pending.clear();
                       },
                       [&] { return served.hub().time(); }, [&] { return served.hub().sequence(); }});

        ts::Engine engine;
        engine.set_step(1.0 / o.fps);
        engine.random().seed(o.seed);
        ts::SceneLoadResult scene = ts::build_scene_from_file(engine, (scenes / "torvane.json").string(), "Torvane");
        ts::use_build_list(engine, ts::load_build_list((scenes / "build.json").string()).list);
        engine.replace_scene(std::move(scene.scene));
        std::vector<std::string> due;
        alone = drive(clicks, reload, warm, plays,
                      {[&](const std::string& p) { due.push_back(p); },
                       [&] {
                           ts::session::follow_target_frame_rate(engine, o.fps);
                           const double at = engine.frames_run() == 0 ? 0.0 : engine.scheduler().time_of(engine.frame() + 1);
                           for (const std::string& p : due)
                               engine.queue_input(at, [&engine, path = &p] {
                                   if (ts::Object* t = engine.find_object(*path)) engine.click(*t);
                               });
                           engine.step();
                           due.clear();
                       },
                       [&] { return engine.time(); }, [&] { return engine.trace().count(); }});
        state.SetIterationTime(serve.seconds);
    }
    const double effects = static_cast<double>(std::max<std::uint64_t>(serve.effects, 1));
    state.counters["effects"] = static_cast<double>(serve.effects);
    state.counters["frames"] = static_cast<double>(serve.frames);
    state.counters["allocs_per_effect"] = static_cast<double>(serve.allocations - std::min(serve.allocations, alone.allocations)) / effects;
    state.counters["engine_allocs"] = static_cast<double>(alone.allocations);
    state.counters["serve_ns_per_effect"] = 1e9 * (serve.seconds - alone.seconds) / effects;
    state.counters["engine_us_per_frame"] = 1e6 * alone.seconds / static_cast<double>(std::max<std::int64_t>(alone.frames, 1));
    state.counters["serve_vs_engine"] = alone.seconds > 0 ? serve.seconds / alone.seconds : 0;
}
BENCHMARK(ServePathPerEffect)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
