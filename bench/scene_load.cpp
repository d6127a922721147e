// Loading a scene of 2,000 objects: parse, build through the binding tables, start.
// The baseline is parsing the same text into a JSON document, measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/engine.h"
#include "platform/scene_loader.h"

namespace {

// 40 groups of 49 controls under one canvas: 2,000 objects with images, buttons wired
// to sounds and players, and players with states, motions and moments.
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

void BM_JsonParseBaseline(benchmark::State& state) {
    const std::string& t = text(state.range(0) != 0);
    for (auto _ : state) {
        auto doc = nlohmann::json::parse(t);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.size()));
}
BENCHMARK(BM_JsonParseBaseline)->ArgName("rich")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_SceneLoad2000Objects(benchmark::State& state) {
    const std::string& t = text(state.range(0) != 0);
    // The baseline, timed here too so the ratio comes from one run.
    double baseline = 1e9;
    for (int i = 0; i < 10; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        auto doc = nlohmann::json::parse(t);
        benchmark::DoNotOptimize(doc);
        baseline = std::min(baseline, seconds_since(t0));
    }
    double total = 0;
    std::int64_t objects = 0;
    for (auto _ : state) {
        ts::Engine engine;
        const auto t0 = std::chrono::steady_clock::now();
        ts::SceneLoadResult r = ts::build_scene(engine, t, "big.json", "Big");
        if (!r.ok()) {
            state.SkipWithError(r.error().c_str());
            return;
        }
        engine.replace_scene(std::move(r.scene));
        total += seconds_since(t0);
        objects = 0;
        engine.scene()->for_each_object([&](ts::Object&) { ++objects; });
    }
    state.counters["objects"] = static_cast<double>(objects);
    state.counters["kB"] = static_cast<double>(t.size()) / 1e3;
    state.counters["load_ms"] = total / static_cast<double>(state.iterations()) * 1e3;
    state.counters["vs_json_parse"] = total / static_cast<double>(state.iterations()) / baseline;
}
BENCHMARK(BM_SceneLoad2000Objects)->ArgName("rich")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
