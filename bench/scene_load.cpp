// Loading a scene: parse, build through the binding tables, start. The baseline is the
// JSON library's own parse of the same text into its document (and the document's
// release), measured in the same run.
//
//   vs_json_parse   load time over the baseline (goal <= 0.8 at 2,000 objects)
//   us_per_object   load time per object; scaling reports it at 2k, 20k and 200k
//                   objects and its ratio to the 2k figure (goal: linear, <= 1.5)
#include <benchmark/benchmark.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/engine.h"
#include "platform/json_value.h"
#include "platform/scene_loader.h"

namespace {

// Groups of 49 controls under one canvas (40 groups: 2,000 objects) with images,
// buttons wired to sounds and players, and players with states, motions and moments.
std::string big_scene(bool rich, int groups = 40, int per_group = 49) {
    std::string s = R"({"assets": {"sprites": [)";
    for (int i = 0; i < 20; ++i) s += (i ? "," : "") + std::string(R"({"name": "Sprite)") + std::to_string(i) + R"(", "shape": "rounded", "color": [0.2, 0.4, 0.6], "label": "S"})";
    s += R"(], "clips": [)";
    for (int i = 0; i < 20; ++i) s += (i ? "," : "") + std::string(R"({"name": "Clip)") + std::to_string(i) + R"(", "sound": "tone", "frequency": 440, "length": 0.5})";
    s += R"(]}, "objects": [{"name": "Canvas", "children": [)";
    for (int g = 0; g < groups; ++g) {
        const std::string group = "Group" + std::to_string(g);
        s += (g ? "," : "") + std::string(R"({"name": ")") + group + R"(", "layout": {"x": 0, "y": )" + std::to_string(g * 40) +
             R"(, "w": 1080, "h": 40}, "children": [)";
        for (int i = 0; i < per_group; ++i) {
            const std::string name = "Item" + std::to_string(i);
            const std::string path = "Canvas/" + group + "/" + name;
            const std::string n = std::to_string((g * per_group + i) % 20);
            s += (i ? "," : "") + std::string(R"({"name": ")") + name + R"(", "shown": )" + (i % 7 ? "true" : "false") +
                 R"(, "layout": {"x": )" + std::to_string(i * 20) + R"(, "y": 0, "w": 20, "h": 40}, "components": [)" +
                 R"({"Image": {"sprite": "Sprite)" + n + R"(", "color": [1, 1, 1, 1]}},)";
            if (rich)
                s += R"({"SoundSource": {"clip": "Clip)" + n + R"(", "volume": 0.8}},)" +
                     R"({"AnimationPlayer": {"states": ["Default", {"name": "Blink", "motion": {"kind": "blink", "duration": 0.3},)" +
                     R"( "moments": [{"at": 0.3, "target": ")" + path + R"(#SoundSource", "call": "Play"}]}]}},)" +
                     R"({"Button": {"onClick": [{"target": ")" + path + R"(#SoundSource", "call": "Play"}, {"target": ")" + path +
                     R"(#AnimationPlayer", "call": "Play", "arg": "Blink"}]}}]})";
            else
                s += R"({"Button": {"onClick": []}}]})";
        }
        s += "]}";
    }
    s += "]}]}";
    return s;
}

// Rich: image, sound, player with a moment, button wired to both; lean: image and button.
const std::string& text(bool rich) {
    static const std::string r = big_scene(true), l = big_scene(false);
    return rich ? r : l;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The library's parse and release of its document, best of `times`.
double json_parse_seconds(const std::string& t, int times) {
    double best = 1e9;
    for (int i = 0; i < times; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        {
            auto doc = nlohmann::json::parse(t);
            benchmark::DoNotOptimize(doc);
        }
        best = std::min(best, seconds_since(t0));
    }
    return best;
}

// Builds and starts the scene; returns seconds and counts its objects.
double load_seconds(const std::string& t, std::int64_t& objects, std::string& error) {
    ts::Engine engine;
    const auto t0 = std::chrono::steady_clock::now();
    ts::SceneLoadResult r = ts::build_scene(engine, t, "big.json", "Big");
    if (!r.ok()) {
        error = r.error();
        return 0;
    }
    engine.replace_scene(std::move(r.scene));
    const double s = seconds_since(t0);
    objects = 0;
    engine.scene()->for_each_object([&](ts::Object&) { ++objects; });
    return s;
}

void BM_JsonParseBaseline(benchmark::State& state) {
    const std::string& t = text(state.range(0) != 0);
    for (auto _ : state) {
        auto doc = nlohmann::json::parse(t);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.size()));
}
BENCHMARK(BM_JsonParseBaseline)->ArgName("rich")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Our reading of the same text into Values, without building anything.
void BM_ParseJson(benchmark::State& state) {
    const std::string& t = text(state.range(0) != 0);
    const double baseline = json_parse_seconds(t, 10);
    double best = 1e9;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        {
            auto doc = ts::parse_json(t);
            benchmark::DoNotOptimize(doc);
        }
        best = std::min(best, seconds_since(t0));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.size()));
    state.counters["vs_json_parse"] = best / baseline;
}
BENCHMARK(BM_ParseJson)->ArgName("rich")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_SceneLoad2000Objects(benchmark::State& state) {
    const std::string& t = text(state.range(0) != 0);
    const double baseline = json_parse_seconds(t, 10);
    double best = 1e9;
    std::int64_t objects = 0;
    for (auto _ : state) {
        std::string error;
        best = std::min(best, load_seconds(t, objects, error));
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.counters["objects"] = static_cast<double>(objects);
    state.counters["kB"] = static_cast<double>(t.size()) / 1e3;
    state.counters["load_ms"] = best * 1e3;
    state.counters["json_parse_ms"] = baseline * 1e3;
    state.counters["vs_json_parse"] = best / baseline;
    state.SetLabel("goal: vs_json_parse <= 0.8");
}
BENCHMARK(BM_SceneLoad2000Objects)->ArgName("rich")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The rich scene at 2k, 20k and 200k objects (groups of 49 under one canvas), best of
// a few loads each.
void BM_SceneLoadScaling(benchmark::State& state) {
    static double per_object_2k = 0;
    const int groups = static_cast<int>(state.range(0));
    const std::string t = big_scene(true, groups);
    double best = 1e9;
    std::int64_t objects = 0;
    for (auto _ : state) {
        std::string error;
        best = std::min(best, load_seconds(t, objects, error));
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    const double per_object = best / static_cast<double>(objects);
    if (groups == 40) per_object_2k = per_object;
    state.counters["objects"] = static_cast<double>(objects);
    state.counters["load_ms"] = best * 1e3;
    state.counters["us_per_object"] = per_object * 1e6;
    if (per_object_2k > 0) state.counters["vs_2k_per_object"] = per_object / per_object_2k;
    state.SetLabel("goal: vs_2k_per_object <= 1.5");
}
BENCHMARK(BM_SceneLoadScaling)->ArgName("groups")->Arg(40)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneLoadScaling)->ArgName("groups")->Arg(400)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneLoadScaling)->ArgName("groups")->Arg(4000)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
