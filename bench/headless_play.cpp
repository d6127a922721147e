// Headless play: the engine on a busy scene, the whole command with its timeline as JSON
// lines, the frames of every shipped script, and `toysim play` as a process on the
// combining script. Each prints its goal and the measured figures; ratios come from
// baselines measured in the same run.
//
//   realtime_factor  game seconds per second of CPU (or of wall time, for the process)
//   vs_idle          the busy scene against an idle scene of the same size
//   output_speedup   what printing JSON lines costs with the printer as it was (printf
//                    numbers, per-character escaping, a Value copied per name) over what
//                    it costs now, on the same engine run (goal >= 2)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <streambuf>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "app/commands.h"
#include "platform/animation_player.h"
#include "platform/engine.h"
#include "platform/scene_loader.h"
#include "platform/sound_source.h"
#include "platform/timeline.h"

extern char** environ;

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
    TS_FIELD(b, player);
    TS_FIELD(b, sound);
    TS_OPERATION(b, Fire);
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

// The JSON-lines printer as it was, the baseline of output_speedup.
namespace before {

void append_number(std::string& out, double d) {
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", d);
    out += buf;
}

void append_value(std::string& out, const ts::Value& v) {
    if (v.is_float()) {
        append_number(out, v.as_number());
    } else if (v.is_list()) {
        out += '[';
        bool first = true;
        for (const auto& e : v.as_list()) {
            if (!first) out += ',';
            first = false;
            append_value(out, e);
        }
        out += ']';
    } else if (v.is_map()) {
        out += '{';
        bool first = true;
        for (const auto& [k, e] : v.as_map()) {
            if (!first) out += ',';
            first = false;
            out += ts::Value(k).to_json();
            out += ':';
            append_value(out, e);
        }
        out += '}';
    } else {
        out += v.to_json();
    }
}

bool reserved(std::string_view k) { return k == "t" || k == "frame" || k == "kind" || k == "target"; }

std::string timeline_json(const ts::Effect& e) {
    char t[48];
    std::snprintf(t, sizeof t, "%.3f", e.time);
    std::string out = "{\"t\":";
    out += t;
    out += ",\"frame\":" + std::to_string(e.frame) + ",\"kind\":" + ts::Value(ts::name(e.kind)).to_json() + ",\"target\":" + ts::Value(e.target).to_json();
    for (const auto& [k, v] : e.values()) {
        out += ',';
        out += ts::Value(reserved(k) ? "payload." + k : k).to_json();
        out += ':';
        append_value(out, v);
    }
    out += '}';
    return out;
}

}  // namespace before

// Plays the scene for 600 s on a bare engine, with `sink` (if any) on its trace, and
// returns CPU seconds.
double play_engine(const std::string& scene, std::uint64_t& effects, const ts::Trace::Sink& sink = {}) {
    ts::Engine engine;
    ts::SceneLoadResult r = ts::build_scene(engine, scene, "busy.json", "Busy");
    if (!r.ok()) return -1;
    engine.replace_scene(std::move(r.scene));
    if (sink) engine.trace().subscribe(sink);
    const double t0 = cpu_seconds();
    engine.run_until(kGameSeconds);
    effects = engine.trace().count();
    return cpu_seconds() - t0;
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
    cpu /= static_cast<double>(state.iterations());
    state.counters["realtime_factor"] = kGameSeconds / cpu;
    state.counters["vs_idle"] = cpu / baseline;
    state.counters["effects"] = static_cast<double>(effects);
}
BENCHMARK(BM_BusyScene600s)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1);

// The whole command, timeline printed as JSON lines into a sink that drops them; the
// same engine run with no sink, and with the printer as it was, give the output costs.
void BM_ToysimPlayJsonl600s(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string scene = busy_scene(n, true);
    const auto path = std::filesystem::temp_directory_path() / ("toysim-bench-busy-" + std::to_string(getpid()) + ".json");
    std::ofstream(path) << scene;
    NullBuffer nothing;
    std::ostream out(&nothing);
    std::ostringstream err;
    std::istringstream in;
    ts::app::PlayOptions o;
    o.scene = path.string();
    o.until = kGameSeconds;
    o.format = "jsonl";
    double bare = 1e9, printed_before = 1e9, command = 1e9;
    std::uint64_t effects = 0;
    for (auto _ : state) {
        bare = std::min(bare, play_engine(scene, effects));
        printed_before = std::min(printed_before, play_engine(scene, effects, [&out](const ts::Effect& e) { out << before::timeline_json(e) << '\n'; }));
        const double t0 = cpu_seconds();
        if (ts::app::run_play(o, out, err, in) != 0) state.SkipWithError(err.str().c_str());
        command = std::min(command, cpu_seconds() - t0);
    }
    std::filesystem::remove(path);
    state.counters["realtime_factor"] = kGameSeconds / command;
    state.counters["before_realtime_factor"] = kGameSeconds / printed_before;
    state.counters["output_ms"] = (command - bare) * 1e3;
    state.counters["output_before_ms"] = (printed_before - bare) * 1e3;
    state.counters["output_speedup"] = (printed_before - bare) / (command - bare);
    state.counters["effects"] = static_cast<double>(effects);
    state.SetLabel("goal: output_speedup >= 2");
}
BENCHMARK(BM_ToysimPlayJsonl600s)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every shipped script on its scene, as text: the frames alone, best of the repetitions.
void BM_ShippedScriptFrames(benchmark::State& state) {
    const std::filesystem::path scenes = std::filesystem::path(TOYSIM_SOURCE_DIR) / "scenes";
    NullBuffer nothing;
    std::ostream out(&nothing);
    std::ostringstream err;
    std::istringstream in;
    double game = 0, frames = 0, load = 0;
    int scripts = 0;
    for (auto _ : state) {
        game = frames = load = 0;
        scripts = 0;
        for (const auto& entry : std::filesystem::directory_iterator(scenes)) {
            if (entry.path().extension() != ".play") continue;
            const std::string stem = entry.path().filename().string().substr(0, entry.path().filename().string().find('.'));
            ts::app::PlayOptions o;
            o.scene = (scenes / (stem + ".json")).string();
            o.script = entry.path().string();
            double best_frames = 1e9, best_load = 1e9;
            ts::app::PlayStats s;
            for (int i = 0; i < 5; ++i) {
                if (ts::app::run_play(o, out, err, in, &s) != 0) state.SkipWithError(err.str().c_str());
                best_frames = std::min(best_frames, s.frame_seconds);
                best_load = std::min(best_load, s.load_seconds);
            }
            game += s.game_seconds;
            frames += best_frames;
            load += best_load;
            ++scripts;
        }
    }
    state.counters["scripts"] = scripts;
    state.counters["game_s"] = game;
    state.counters["frames_ms"] = frames * 1e3;
    state.counters["load_ms"] = load * 1e3;
    state.counters["frames_realtime_factor"] = game / frames;
    state.SetLabel("goal: frames_ms <= half of the same figure before");
}
BENCHMARK(BM_ShippedScriptFrames)->Unit(benchmark::kMillisecond)->Iterations(1);

// `toysim play scenes/torvane.json --script scenes/torvane.combining.play` as a process,
// output to /dev/null: game seconds per wall second, best of 30 runs.
void BM_ToysimProcessCombining(benchmark::State& state) {
    const std::string scenes = std::string(TOYSIM_SOURCE_DIR) + "/scenes";
    ts::app::PlayOptions o;
    o.scene = scenes + "/torvane.json";
    o.script = scenes + "/torvane.combining.play";
    NullBuffer nothing;
    std::ostream out(&nothing);
    std::ostringstream err;
    std::istringstream in;
    ts::app::PlayStats stats;
    if (ts::app::run_play(o, out, err, in, &stats) != 0) state.SkipWithError(err.str().c_str());
    std::string program = TOYSIM_PROGRAM, play = "play";
    std::vector<char*> argv = {program.data(), play.data(), o.scene.data(), const_cast<char*>("--script"), o.script.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Best of 30 runs of a command, in seconds; 0 when it failed.
    const auto best_of = [&](std::vector<char*>& args) {
        double best = 1e9;
        for (int i = 0; i < 30; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            pid_t pid;
            int status = 0;
            if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0 || waitpid(pid, &status, 0) != pid ||
                !WIFEXITED(status) || WEXITSTATUS(status) != 0)
                return 0.0;
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        return best;
    };
    double best = 0, floor = 0;
    for (auto _ : state) {
        best = best_of(argv);
        if (best == 0) state.SkipWithError("toysim play did not run");
        // What starting any program costs on this machine now: the part of the figure
        // that is not ours, and the reason it moves with the machine's load.
        std::string nothing_program = "/bin/true";
        std::vector<char*> nothing = {nothing_program.data(), nullptr};
        floor = best_of(nothing);
    }
    posix_spawn_file_actions_destroy(&actions);
    state.counters["game_s"] = stats.game_seconds;
    state.counters["true_ms"] = floor * 1e3;
    state.counters["process_ms"] = best * 1e3;
    state.counters["in_process_ms"] = (stats.load_seconds + stats.frame_seconds) * 1e3;
    state.counters["realtime_factor"] = stats.game_seconds / best;
    state.SetLabel("goal: realtime_factor >= 8000");
}
BENCHMARK(BM_ToysimProcessCombining)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
