// Headless play of a busy scene for 600 s of game time: many overlapping timed
// sequences, animation moments that replay their own state, sounds on every step.
// Reports the real-time factor (game seconds per CPU second) against an idle scene of
// the same size measured in the same run.
#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <streambuf>
#include <string>
#include <unistd.h>

#include "app/commands.h"
#include "platform/animation_player.h"
#include "platform/engine.h"
#include "platform/scene_loader.h"
#include "platform/sound_source.h"

namespace {

// Each Fire is a new run of ten steps 0.3 s apart; the scene fires it twice a second
// per object, so about six runs of each object overlap at any time.
class BenchBurst : public ts::Component {
    TS_COMPONENT(BenchBurst)
public:
    ts::Ref<ts::AnimationPlayer> player;
    ts::Ref<ts::SoundSource> sound;
    void Fire() { start_sequence("Burst", Burst()); }
    void on_start() override {
        if (player) player->play("Loop");
    }

private:
    ts::Sequence Burst() {
        for (int i = 0; i < 10; ++i) {
            sound->play();
            co_await ts::wait_seconds(0.3);
        }
    }
};
void BenchBurst::bind(ts::Binder<BenchBurst>& b) {
    b.field("player", &BenchBurst::player);
    b.field("sound", &BenchBurst::sound);
    b.operation("Fire", &BenchBurst::Fire);
}
TS_REGISTER_COMPONENT(BenchBurst)

constexpr double kGameSeconds = 600;

std::string busy_scene(int n, bool busy) {
    std::string s = R"({"assets": {"clips": [{"name": "Beep", "sound": "tone"}]}, "objects": [{"name": "Canvas", "children": [)";
    for (int i = 0; i < n; ++i) {
        const std::string p = "Canvas/P" + std::to_string(i);
        s += (i ? "," : "") + std::string(R"({"name": "P)") + std::to_string(i) + R"(", "components": [)" +
             R"({"SoundSource": {"clip": "Beep"}},)" +
             R"({"AnimationPlayer": {"states": ["Default", {"name": "Loop", "motion": {"kind": "pulse", "duration": 1, "loop": true}, "moments": [)" +
             R"({"at": 0.1, "target": ")" + p + R"(#BenchBurst", "call": "Fire"},)" +
             R"({"at": 0.25, "target": ")" + p + R"(#SoundSource", "call": "Play"},)" +
             R"({"at": 0.6, "target": ")" + p + R"(#BenchBurst", "call": "Fire"},)" +
             R"({"at": 1.0, "target": ")" + p + R"(#AnimationPlayer", "call": "Play", "arg": "Loop"}]}]}},)" +
             R"({"BenchBurst": {"player": )" + (busy ? "\"" + p + "\"" : std::string("null")) + R"(, "sound": ")" + p + R"("}}]})";
    }
    return s + "]}]}";
}

double cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Plays the scene for 600 s on a bare engine (no sink) and returns CPU seconds.
double play_engine(const std::string& scene, std::uint64_t& effects) {
    ts::Engine engine;
    ts::SceneLoadResult r = ts::build_scene(engine, scene, "busy.json", "Busy");
    if (!r.ok()) return -1;
    engine.replace_scene(std::move(r.scene));
    const double t0 = cpu_seconds();
    engine.run_until(kGameSeconds);
    effects = engine.trace().count();
    return cpu_seconds() - t0;
}

void report(benchmark::State& state, double cpu, double baseline, std::uint64_t effects) {
    state.counters["realtime_factor"] = kGameSeconds / cpu;
    state.counters["vs_idle"] = cpu / baseline;
    state.counters["effects"] = static_cast<double>(effects);
}

double idle_baseline(int n) {
    std::uint64_t effects = 0;
    return play_engine(busy_scene(n, false), effects);
}

void BM_BusyScene600s(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string scene = busy_scene(n, true);
    const double baseline = idle_baseline(n);
    double cpu = 0;
    std::uint64_t effects = 0;
    for (auto _ : state) cpu += play_engine(scene, effects);
    report(state, cpu / static_cast<double>(state.iterations()), baseline, effects);
}
BENCHMARK(BM_BusyScene600s)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1);

// The whole command, timeline printed as JSON lines into a sink that drops them.
void BM_ToysimPlayJsonl600s(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto path = std::filesystem::temp_directory_path() / ("toysim-bench-busy-" + std::to_string(getpid()) + ".json");
    std::ofstream(path) << busy_scene(n, true);
    const double baseline = idle_baseline(n);
    NullBuffer nothing;
    std::ostream out(&nothing);
    std::ostringstream err;
    std::istringstream in;
    ts::app::PlayOptions o;
    o.scene = path.string();
    o.until = kGameSeconds;
    o.format = "jsonl";
    double cpu = 0;
    for (auto _ : state) {
        const double t0 = cpu_seconds();
        if (ts::app::run_play(o, out, err, in) != 0) state.SkipWithError(err.str().c_str());
        cpu += cpu_seconds() - t0;
    }
    std::filesystem::remove(path);
    report(state, cpu / static_cast<double>(state.iterations()), baseline, 0);
}
BENCHMARK(BM_ToysimPlayJsonl600s)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
