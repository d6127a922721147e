// toysim serve on localhost, against its frame budget:
//   TouchToFirstEffect  post a click, time until its first effect arrives on an event
//                       stream (goal: below one frame plus 5 ms); RoundTrip, a plain
//                       GET on the same connection, is the baseline of the same run;
//   IdleCpu             CPU time of the process per second of wall time, with one page
//                       connected and nothing happening (goal: below 1 % of a core);
//   FramesWith8Streams  frames per second sustained while a scene makes effects all the
//                       time and 8 pages receive them, at 60 and 120 frames per second.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "app/serve.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Go gives one sound per click, which suits a latency measurement. Busy keeps itself going: its
// click plays Spin on Motor, the moment at 0 plays Beep, and the moment at 0.05, the end of the
// motion, plays Spin again. One click therefore asks for a sound every 0.05 s of game time, about
// 20 per second, until the session ends.
const char* kScene = R"({
  "assets": {"clips": [{"name": "Beep", "sound": "tone", "length": 0.05}]},
  "objects": [{"name": "Canvas", "children": [
    {"name": "Go", "components": [{"Image": {}}, {"Button": {"onClick": [{"target": "Canvas/Beep", "call": "Play"}]}}]},
    {"name": "Busy", "components": [{"Image": {}}, {"Button": {"onClick": [{"target": "Canvas/Motor", "call": "Play", "arg": "Spin"}]}}]},
    {"name": "Beep", "components": [{"SoundSource": {"clip": "Beep"}}]},
    {"name": "Motor", "components": [{"AnimationPlayer": {"states": ["Default", {"name": "Spin",
      "motion": {"kind": "rotate", "duration": 0.05},
      "moments": [{"at": 0, "target": "Canvas/Beep", "call": "Play"},
                  {"at": 0.05, "target": "Canvas/Motor", "call": "Play", "arg": "Spin"}]}]}}]}
  ]}]
})";

// A scratch folder with the scene, its build list and a page.
struct Site {
    // The process id keeps two bench processes apart. Within one process the path is the same for
    // each Site, so two must not be alive at once: the first to go would delete the other's
    // folder.
    fs::path dir = fs::temp_directory_path() / ("toysim-bench-" + std::to_string(::getpid()));
    Site() {
        fs::create_directories(dir / "scenes");
        fs::create_directories(dir / "web");
        std::ofstream(dir / "scenes/main.json") << kScene;
        std::ofstream(dir / "scenes/build.json") << R"({"scenes": [{"index": 0, "name": "Main", "file": "main.json"}]})";
        std::ofstream(dir / "web/index.html") << "<!doctype html>";
    }
    // The error_code overload keeps a failed removal from throwing out of a destructor. The
    // benchmarks declare the Site before the session, so the session is destroyed first and the
    // folder goes last.
    ~Site() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::unique_ptr<ts::app::ServeSession> serve(int fps) {
        ts::app::ServeOptions o;
        // Port 0 lets the system pick a free port; callers read the real one from port().
        o.port = 0;
        o.scenes = (dir / "scenes").string();
        o.web = (dir / "web").string();
        o.speech_cache = (dir / "speech").string();
        o.fps = fps;
        auto s = std::make_unique<ts::app::ServeSession>(o);
        // Both calls report trouble as a non-empty result, and start() runs only after open() came
        // back empty.
        if (!s->open().empty() || !s->start().empty()) return nullptr;
        return s;
    }
};

// One page's event stream: counts effect messages and notes when each arrives.
class Stream {
public:
    // The request blocks for as long as the stream lives, so it gets its own thread. The client
    // lives on that thread's stack and is published through client_ under the lock, which lets the
    // destructor interrupt it from outside.
    explicit Stream(int port) {
        thread_ = std::thread([this, port] {
            httplib::Client c("127.0.0.1", port);
            {
                std::lock_guard lock(m_);
                client_ = &c;
            }
            c.Get("/api/events", [this](const char* data, std::size_t n) {
                std::lock_guard lock(m_);
                // A marker can be split between two chunks, so the search runs over kept text plus
                // new data: "event: eff" followed by "ect\n" still counts once.
                tail_.append(data, n);
                for (std::size_t at; (at = tail_.find("event: effect\n")) != std::string::npos;) {
                    ++effects_;
                    // 14 is the length of the marker including its newline. Erasing through its
                    // end keeps it from being counted again with the next chunk.
                    tail_.erase(0, at + 14);
                }
                // Bounds the memory of a long stream. What is kept must be at least 13 characters,
                // the longest unfinished marker; 64 is ample.
                if (tail_.size() > 64) tail_.erase(0, tail_.size() - 64);
                cv_.notify_all();
                // Returning false ends the request, which also covers a stop that came before
                // client_ was set.
                return !stop_;
            });
            // The lock is declared after the client, so it is released first and the client dies
            // after that. By then client_ is null, and the destructor cannot call stop() on a dead
            // object.
            std::lock_guard lock(m_);
            client_ = nullptr;
        });
    }
    ~Stream() {
        {
            // The lock must be given up before join(): the thread takes the same mutex in its
            // receiver and once more before it ends, and would otherwise wait forever.
            std::lock_guard lock(m_);
            stop_ = true;
            if (client_) client_->stop();
        }
        thread_.join();
    }
    std::uint64_t effects() {
        std::lock_guard lock(m_);
        return effects_;
    }
    // Waits until more than `n` effects arrived.
    bool wait_beyond(std::uint64_t n, std::chrono::milliseconds limit) {
        // The condition is tested before sleeping, so an effect that arrived before the call is
        // not missed. On a timeout the result is the condition's value at that moment.
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, limit, [&] { return effects_ > n; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::string tail_;
    std::uint64_t effects_ = 0;
    bool stop_ = false;
    httplib::Client* client_ = nullptr;
    std::thread thread_;
};

// User plus system time of the whole process, so the benchmark's own stream threads count along
// with the server. 1 s + 700000 µs user and 0 s + 600000 µs system give 1 + 1.3 = 2.3.
double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

void percentiles(benchmark::State& state, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) return;
    // Takes the sample at index q * n, rounded down and held to the last one. With 200 samples p50
    // is index 100 and p99 index 198. The empty case has to leave earlier, as size() - 1 would
    // wrap around.
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * static_cast<double>(ms.size())))]; };
    state.counters["p50_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = ms.back();
}

void RoundTrip(benchmark::State& state) {
    Site site;
    auto s = site.serve(60);
    httplib::Client c("127.0.0.1", s->port());
    // One connection serves all iterations, so its set-up is not paid again in each sample.
    c.set_keep_alive(true);
    c.set_tcp_nodelay(true);  // as browsers do: no waiting for the body's segment
    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto r = c.Get("/api/build");
        const double dt = std::chrono::duration<double>(Clock::now() - t0).count();
        if (!r || r->status != 200) state.SkipWithError("GET failed");
        state.SetIterationTime(dt);
        ms.push_back(dt * 1000);
    }
    percentiles(state, ms);
}
BENCHMARK(RoundTrip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void TouchToFirstEffect(benchmark::State& state) {
    const int fps = static_cast<int>(state.range(0));
    Site site;
    auto s = site.serve(fps);
    Stream stream(s->port());
    stream.wait_beyond(0, std::chrono::seconds(2));  // the snapshot is in
    httplib::Client c("127.0.0.1", s->port());
    c.set_keep_alive(true);
    c.set_tcp_nodelay(true);  // as browsers do: no waiting for the body's segment
    std::vector<double> ms;
    // The fixed seed repeats the same pauses in each run. They span 2 to 18.999 ms, a spread of 17
    // ms, just over one frame at 60 frames per second.
    std::minstd_rand gen(1);
    for (auto _ : state) {
        // Read before the click is posted, because the effect can reach the stream before the
        // POST's reply comes back. The sample ends when both are in.
        const std::uint64_t before = stream.effects();
        const auto t0 = Clock::now();
        auto r = c.Post("/api/touch", R"({"kind": "click", "path": "Canvas/Go"})", "application/json");
        if (!r || r->status != 202 || !stream.wait_beyond(before, std::chrono::seconds(2))) {
            state.SkipWithError("no effect arrived");
            break;
        }
        const double dt = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(dt);
        ms.push_back(dt * 1000);
        // Land at every point of the frame, not in step with it.
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + gen() % 17000));
    }
    percentiles(state, ms);
    // 21.7 ms at 60 frames per second, 13.3 ms at 120.
    state.counters["goal_ms"] = 1000.0 / fps + 5;
}
BENCHMARK(TouchToFirstEffect)->Arg(60)->Arg(120)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void IdleCpu(benchmark::State& state) {
    Site site;
    auto s = site.serve(60);
    Stream stream(s->port());
    stream.wait_beyond(0, std::chrono::seconds(2));
    for (auto _ : state) {
        const double c0 = cpu_seconds();
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        // Over the 5 s window, 0.05 s of CPU time comes out as 1 %.
        state.counters["cpu_percent_of_a_core"] = 100 * (cpu_seconds() - c0) / wall;
        state.counters["frames_per_s"] = 0;
        state.SetIterationTime(wall);
    }
    // Replaces the 0 set in the loop. This rate covers the session from its start and is per
    // second of game time, not of the measured wall time; the lower bound avoids a division by
    // zero.
    state.counters["frames_per_s"] = static_cast<double>(s->frames_run()) / std::max(1e-9, s->game_time());
    state.counters["goal_percent"] = 1;
}
BENCHMARK(IdleCpu)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

void FramesWith8Streams(benchmark::State& state) {
    const int fps = static_cast<int>(state.range(0));
    Site site;
    auto s = site.serve(fps);
    // Declared after the session, so the streams are stopped and joined while the server still
    // exists.
    std::vector<std::unique_ptr<Stream>> pages;
    for (int i = 0; i < 8; ++i) pages.push_back(std::make_unique<Stream>(s->port()));
    httplib::Client c("127.0.0.1", s->port());
    c.Post("/api/touch", R"({"kind": "click", "path": "Canvas/Busy"})", "application/json");
    // Gives the pages time to connect and the scene time to get going before the starting counts
    // are taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (auto _ : state) {
        const std::int64_t f0 = s->frames_run();
        std::vector<std::uint64_t> e0;
        for (auto& p : pages) e0.push_back(p->effects());
        const double c0 = cpu_seconds();
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(4));
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        state.counters["frames_per_s"] = static_cast<double>(s->frames_run() - f0) / wall;
        // The slowest page decides: if seven pages gain 80 effects in 4 s and one gains 70, the
        // result is 17.5 per second.
        std::uint64_t least = UINT64_MAX;
        for (std::size_t i = 0; i < pages.size(); ++i) least = std::min(least, pages[i]->effects() - e0[i]);
        state.counters["effects_per_s_each_page"] = static_cast<double>(least) / wall;
        state.counters["cpu_percent_of_a_core"] = 100 * (cpu_seconds() - c0) / wall;
        state.SetIterationTime(wall);
    }
    state.counters["target_fps"] = fps;
}
BENCHMARK(FramesWith8Streams)->Arg(60)->Arg(120)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
