// Scheduler costs, side by side with a floor and a peer measured in the same run:
//   floor     - a loop of std::function calls;
//   sequence  - one resumed sequence step, with 1,000 to 1,000,000 parked runs that each
//               wait 0.05 s in a loop (frames of 1/120 s), their coroutine frames in
//               address order, or shuffled over the heap as a long-running scene leaves
//               them (runs that ended at random times gave their memory back first);
//   long wait - the same with 1,000,000 runs on 20 s waits, and on 60 s waits (longer
//               than the first level of the wheel of frame buckets);
//   idle      - a frame with nothing due, beside up to 1,000,000 runs on long waits;
//   call      - a delayed call re-armed each time it is delivered;
//   asio      - a Boost.Asio steady_timer handler re-armed each time.
// Each case alternates slices of a fraction of a millisecond of its own work with slices
// of the floor (and, at 1,000 runs, of the peer): each pair ran under the same conditions
// of a machine that may be shared. Ratios are medians over the pairs, costs the best
// slice; the summary prints the best repetition of each case against the goals.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace ts {

class BenchTicker : public Component {
    TS_COMPONENT(BenchTicker)
public:
    long ticks = 0;
    double length = 0.05;
    void Begin() { start_sequence("Tick", Tick()); }
    void Once(double seconds) { start_sequence("Once", OnceSeq(seconds)); }
    void Again() {
        ++ticks;
        call_later("Again", 0.05);
    }

private:
    Sequence Tick() {
        for (;;) {
            ++ticks;
            co_await wait_seconds(length);
        }
    }
    Sequence OnceSeq(double seconds) { co_await wait_seconds(seconds); }
};
void BenchTicker::bind(Binder<BenchTicker>& b) {
    TS_OPERATION(b, Begin);
    TS_OPERATION(b, Again);
}
TS_REGISTER_COMPONENT(BenchTicker)

}  // namespace ts

namespace {

volatile long g_sink = 0;

std::size_t heap_in_use() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

using Clock = std::chrono::steady_clock;

// The floor: calls through std::function, timed in slices of ~0.2 ms.
struct Floor {
    std::vector<std::function<void()>> fns;
    long counter = 0;
    Floor() {
        for (int i = 0; i < 1024; ++i) fns.emplace_back([this, i] { counter += i & 1; });
    }
    // Nanoseconds per call in one slice.
    double slice() {
        const auto t0 = Clock::now();
        for (int k = 0; k < 100; ++k)
            for (auto& f : fns) f();
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        g_sink = counter;
        return ns / (100.0 * static_cast<double>(fns.size()));
    }
};

// A Boost.Asio steady_timer handler re-armed each time, timed in slices of 10,000 handlers.
struct Asio {
    boost::asio::io_context io;
    std::vector<std::unique_ptr<boost::asio::steady_timer>> timers;
    std::int64_t fired = 0, budget = 0;
    std::function<void(boost::asio::steady_timer&)> arm;
    explicit Asio(int n) {
        arm = [this](boost::asio::steady_timer& t) {
            t.expires_after(std::chrono::nanoseconds(0));
            t.async_wait([this, tp = &t](const boost::system::error_code&) {
                ++fired;
                if (--budget > 0) arm(*tp);
            });
        };
        for (int i = 0; i < n; ++i) timers.push_back(std::make_unique<boost::asio::steady_timer>(io));
    }
    double slice() {
        budget = 10'000;
        fired = 0;
        const auto t0 = Clock::now();
        io.restart();
        for (auto& t : timers) arm(*t);
        io.run();
        return std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / static_cast<double>(fired);
    }
};

enum class Layout { address, shuffled };

// An engine with `runs` parked sequences (or re-armed delayed calls) waiting `length`
// seconds, started evenly over `spread` frames so that due frames fill the wheel.
struct Busy {
    ts::Engine engine;
    ts::BenchTicker* ticker = nullptr;
    std::size_t bytes_per_run = 0;

    Busy(int runs, Layout layout, double length, int spread, double warm, bool calls = false) {
        engine.new_scene("bench");
        ticker = &engine.scene()->create("Ticker").add_component<ts::BenchTicker>();
        ticker->length = length;
        engine.start_scene();
        engine.step();
        if (layout == Layout::shuffled) {
            // Runs that end at random times give their frames back in random order.
            std::mt19937 rng(7);
            for (int i = 0; i < runs; ++i) ticker->Once(static_cast<double>(1 + rng() % 2000) / 120.0);
            engine.run_for(2001.0 / 120.0);
        }
        const std::size_t heap_before = heap_in_use();
        const int per_frame = runs / spread + 1;
        int started = 0;
        while (started < runs) {
            for (int i = 0; i < per_frame && started < runs; ++i, ++started) {
                if (calls) ticker->call_later("Again", length);
                else ticker->Begin();
            }
            engine.step();
        }
        // The steady state: every bucket and buffer in use has been used once.
        engine.run_for(warm);
        const std::size_t heap_after = heap_in_use();
        if (layout == Layout::address && heap_after > heap_before) bytes_per_run = (heap_after - heap_before) / static_cast<std::size_t>(runs);
    }
    // Nanoseconds per tick (step or call) over whole periods of frames lasting ~0.2 ms or
    // more (a period: the frames over which every parked run or call comes due once).
    double slice(int period) {
        const long before = ticker->ticks;
        const auto t0 = Clock::now();
        double ns = 0;
        do {
            for (int i = 0; i < period; ++i) engine.step();
            ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        } while (ns < 2e5);
        const long ticks = ticker->ticks - before;
        return ticks > 0 ? ns / static_cast<double>(ticks) : 0;
    }
};

// Slices of a case and of the floor alternate, a fraction of a millisecond each, so that
// each pair ran under the same conditions of a machine that may be shared. A ratio is the
// median of the pairs' ratios; a cost, the best slice (the one nothing interrupted).
struct Pairs {
    std::vector<double> a, b;
    void add(double x, double y) {
        if (x > 0 && y > 0) {
            a.push_back(x);
            b.push_back(y);
        }
    }
    double best_a() const { return a.empty() ? 0 : *std::min_element(a.begin(), a.end()); }
    double best_b() const { return b.empty() ? 0 : *std::min_element(b.begin(), b.end()); }
    // Median of a/b.
    double ratio() const {
        std::vector<double> r;
        for (std::size_t i = 0; i < a.size(); ++i) r.push_back(a[i] / b[i]);
        if (r.empty()) return 0;
        std::nth_element(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(r.size() / 2), r.end());
        return r[r.size() / 2];
    }
};
struct Best {
    double ns = 0;
    void add(double v) {
        if (v > 0 && (ns == 0 || v < ns)) ns = v;
    }
};

void BM_SequenceStep(benchmark::State& state) {
    const int runs = static_cast<int>(state.range(0));
    const bool shuffled = state.range(1) != 0;
    Busy busy(runs, shuffled ? Layout::shuffled : Layout::address, 0.05, 6, std::clamp(1.5e6 / runs, 1.0, 30.0));
    Floor floor;
    std::unique_ptr<Asio> asio;
    if (runs == 1000 && !shuffled) asio = std::make_unique<Asio>(1000);
    Pairs step, peer;
    for (auto _ : state) {
        const double f = floor.slice();
        const double s = busy.slice(6);
        step.add(s, f);
        if (asio) peer.add(asio->slice(), s);
    }
    state.counters["step_ns"] = step.best_a();
    state.counters["floor_ns"] = step.best_b();
    state.counters["x_floor"] = step.ratio();
    if (asio) {
        state.counters["asio_ns"] = peer.best_a();
        state.counters["asio_x_step"] = peer.ratio();
    }
    if (busy.bytes_per_run) state.counters["bytes_per_run"] = static_cast<double>(busy.bytes_per_run);
}

void BM_LongWaitStep(benchmark::State& state) {
    const auto seconds = static_cast<double>(state.range(1));
    Busy busy(static_cast<int>(state.range(0)), Layout::address, seconds, static_cast<int>(seconds * 120), 2 * seconds + 5);
    Floor floor;
    Pairs step;
    for (auto _ : state) {
        const double f = floor.slice();
        step.add(busy.slice(1), f);  // some hundred runs due in each frame
    }
    state.counters["step_ns"] = step.best_a();
    state.counters["floor_ns"] = step.best_b();
    state.counters["x_floor"] = step.ratio();
}

void BM_DelayedCall(benchmark::State& state) {
    Busy busy(static_cast<int>(state.range(0)), Layout::address, 0.05, 6, 30, true);
    Floor floor;
    Pairs call;
    for (auto _ : state) {
        const double f = floor.slice();
        call.add(busy.slice(6), f);
    }
    state.counters["call_ns"] = call.best_a();
    state.counters["floor_ns"] = call.best_b();
    state.counters["x_floor"] = call.ratio();
}

// Frames with nothing due beside `runs` sequences parked on waits that outlast the run.
void BM_IdleFrame(benchmark::State& state) {
    const int runs = static_cast<int>(state.range(0));
    Busy busy(std::max(runs, 1), Layout::address, 1e7, 2400, 1);
    if (runs == 0) busy.engine.scene()->find("Ticker")->hide();  // its one run ends
    busy.engine.step();
    const long before = busy.ticker->ticks;
    Best frame;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < 1000; ++i) busy.engine.step();
        frame.add(std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / 1000);
    }
    if (busy.ticker->ticks != before) state.SkipWithError("a run came due");
    state.counters["frame_ns"] = frame.ns;
}

BENCHMARK(BM_SequenceStep)->ArgsProduct({{1000, 100000, 1000000}, {0, 1}})->ArgNames({"runs", "shuffled"})->Repetitions(5);
BENCHMARK(BM_LongWaitStep)->ArgsProduct({{1000000}, {20, 60}})->ArgNames({"runs", "seconds"})->Repetitions(3);
BENCHMARK(BM_IdleFrame)->Arg(0)->Arg(1000)->Arg(1000000)->ArgName("runs")->Repetitions(3);
BENCHMARK(BM_DelayedCall)->Arg(1000)->ArgName("calls")->Repetitions(3);

// Keeps the best of each counter over the repetitions and prints the goals.
class Summary : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            const std::string name = r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
            // The repetition with the lowest ratio to the floor (or frame time) stands.
            const char* key = r.counters.count("x_floor") ? "x_floor" : "frame_ns";
            auto c = r.counters.find(key);
            if (c == r.counters.end()) continue;
            auto& best = best_[name];
            if (best.count(key) && best[key] <= c->second.value) continue;
            best.clear();
            for (const auto& [k, v] : r.counters) best[k] = v.value;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto get = [&](const std::string& name, const std::string& key) {
            auto it = best_.find(name);
            if (it == best_.end()) return 0.0;
            auto k = it->second.find(key);
            return k == it->second.end() ? 0.0 : k->second;
        };
        std::printf("\ncosts: best slice; ratios: median over slices paired with the floor (a std::function call) or the peer\n");
        for (const char* runs : {"1000", "100000", "1000000"}) {
            for (const char* shuffled : {"0", "1"}) {
                const std::string n = std::string("BM_SequenceStep/runs:") + runs + "/shuffled:" + shuffled;
                std::printf("sequence step, %7s runs, %s: %5.2f ns (floor %.2f) = %.2fx the floor (goal <= 4)\n", runs,
                            shuffled[0] == '1' ? "shuffled frames" : "address order  ", get(n, "step_ns"), get(n, "floor_ns"),
                            get(n, "x_floor"));
            }
        }
        const std::string one_k = "BM_SequenceStep/runs:1000/shuffled:0";
        std::printf("asio handler %.2f ns = %.2fx a sequence step at 1,000 runs (goal >= 15)\n", get(one_k, "asio_ns"), get(one_k, "asio_x_step"));
        for (const char* seconds : {"20", "60"}) {
            const std::string n = std::string("BM_LongWaitStep/runs:1000000/seconds:") + seconds;
            std::printf("long-wait step (%s s, 1,000,000 runs): %.2f ns (floor %.2f) = %.2fx the floor\n", seconds, get(n, "step_ns"),
                        get(n, "floor_ns"), get(n, "x_floor"));
        }
        std::printf("delayed call (1,000 re-armed): %.2f ns (floor %.2f) = %.2fx the floor\n", get("BM_DelayedCall/calls:1000", "call_ns"),
                    get("BM_DelayedCall/calls:1000", "floor_ns"), get("BM_DelayedCall/calls:1000", "x_floor"));
        for (const char* runs : {"0", "1000", "1000000"})
            std::printf("frame with nothing due, %7s idle runs: %.1f ns (goal <= 100)\n", runs, get(std::string("BM_IdleFrame/runs:") + runs, "frame_ns"));
        for (const char* runs : {"1000", "100000", "1000000"})
            std::printf("heap bytes per parked sequence, %7s runs: %.0f\n", runs,
                        get(std::string("BM_SequenceStep/runs:") + runs + "/shuffled:0", "bytes_per_run"));
    }

private:
    std::map<std::string, std::map<std::string, double>> best_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Summary reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
