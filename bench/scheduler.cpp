// Scheduler costs, side by side with a floor and a peer measured in the same run:
//   floor     - a loop of std::function calls;
//   sequence  - one resumed sequence step, with 1,000 to 1,000,000 parked runs that each
//               wait 0.05 s in a loop (frames of 1/120 s), their coroutine frames in
//               address order, or shuffled over the heap as a long-running scene leaves
//               them (runs that ended at random times gave their memory back first);
//   long wait - the same with 20 s waits, longer than the wheel of frame buckets;
//   idle      - a frame with nothing due, beside up to 1,000,000 runs on long waits;
//   call      - a delayed call re-armed each time it is delivered;
//   asio      - a Boost.Asio steady_timer handler re-armed each time.
// Each case runs several repetitions; the summary takes the best of each and prints the
// ratios against their goals.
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
    b.operation("Begin", &BenchTicker::Begin);
    b.operation("Again", &BenchTicker::Again);
}
TS_REGISTER_COMPONENT(BenchTicker)

}  // namespace ts

namespace {

volatile long g_sink = 0;

std::size_t heap_in_use() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void BM_FunctionFloor(benchmark::State& state) {
    std::vector<std::function<void()>> fns;
    long counter = 0;
    for (int i = 0; i < 1024; ++i) fns.emplace_back([&counter, i] { counter += i & 1; });
    std::int64_t items = 0;
    for (auto _ : state) {
        for (auto& f : fns) f();
        items += static_cast<std::int64_t>(fns.size());
    }
    g_sink = counter;
    state.SetItemsProcessed(items);
}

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
};

void BM_SequenceResume(benchmark::State& state) {
    const int runs = static_cast<int>(state.range(0));
    Busy busy(runs, state.range(1) ? Layout::shuffled : Layout::address, 0.05, 6, std::clamp(1.5e6 / runs, 1.0, 30.0));
    const long before = busy.ticker->ticks;
    for (auto _ : state) busy.engine.step();
    state.SetItemsProcessed(busy.ticker->ticks - before);
    if (busy.bytes_per_run) state.counters["bytes_per_run"] = static_cast<double>(busy.bytes_per_run);
}

void BM_LongWaitResume(benchmark::State& state) {
    Busy busy(static_cast<int>(state.range(0)), Layout::address, 20.0, 2400, 45);
    const long before = busy.ticker->ticks;
    for (auto _ : state) busy.engine.step();
    state.SetItemsProcessed(busy.ticker->ticks - before);
}

// Frames with nothing due beside `runs` sequences parked on waits that outlast the run.
void BM_IdleFrame(benchmark::State& state) {
    const int runs = static_cast<int>(state.range(0));
    Busy busy(std::max(runs, 1), Layout::address, 1e7, 2400, 1);
    if (runs == 0) busy.engine.scene()->find("Ticker")->hide();  // its one run ends
    busy.engine.step();
    const long before = busy.ticker->ticks;
    for (auto _ : state) busy.engine.step();
    if (busy.ticker->ticks != before) state.SkipWithError("a run came due");
    state.SetItemsProcessed(state.iterations());
}

void BM_DelayedCallRearm(benchmark::State& state) {
    Busy busy(static_cast<int>(state.range(0)), Layout::address, 0.05, 6, 30, true);
    const long before = busy.ticker->ticks;
    for (auto _ : state) busy.engine.step();
    state.SetItemsProcessed(busy.ticker->ticks - before);
}

void BM_AsioTimerRearm(benchmark::State& state) {
    boost::asio::io_context io;
    const int timers = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<boost::asio::steady_timer>> ts;
    std::int64_t fired = 0;
    std::int64_t budget = 0;
    std::function<void(boost::asio::steady_timer&)> arm = [&](boost::asio::steady_timer& t) {
        t.expires_after(std::chrono::nanoseconds(0));
        t.async_wait([&, tp = &t](const boost::system::error_code&) {
            ++fired;
            if (--budget > 0) arm(*tp);
        });
    };
    for (int i = 0; i < timers; ++i) ts.push_back(std::make_unique<boost::asio::steady_timer>(io));
    std::int64_t items = 0;
    for (auto _ : state) {
        budget = 10'000;
        fired = 0;
        io.restart();
        for (auto& t : ts) arm(*t);
        io.run();
        items += fired;
    }
    state.SetItemsProcessed(items);
}

BENCHMARK(BM_FunctionFloor)->Repetitions(5);
BENCHMARK(BM_SequenceResume)->ArgsProduct({{1000, 100000, 1000000}, {0, 1}})->ArgNames({"runs", "shuffled"})->Repetitions(5);
BENCHMARK(BM_LongWaitResume)->Arg(1000000)->ArgName("runs")->Repetitions(3);
BENCHMARK(BM_IdleFrame)->Arg(0)->Arg(1000)->Arg(1000000)->ArgName("runs")->Repetitions(3);
BENCHMARK(BM_DelayedCallRearm)->Arg(1000)->ArgName("calls")->Repetitions(5);
BENCHMARK(BM_AsioTimerRearm)->Arg(1000)->ArgName("timers")->Repetitions(5);

// Keeps the best (lowest) time per item of each case and prints the ratios.
class Summary : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            auto it = r.counters.find("items_per_second");
            if (it == r.counters.end() || it->second.value <= 0) continue;
            const double ns = 1e9 / it->second.value;
            const std::string name = r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
            auto& best = best_ns_[name];
            if (best == 0 || ns < best) best = ns;
            if (auto b = r.counters.find("bytes_per_run"); b != r.counters.end()) bytes_[name] = b->second.value;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto get = [&](const std::string& n) { return best_ns_.count(n) ? best_ns_[n] : 0.0; };
        const double floor = get("BM_FunctionFloor");
        const double asio = get("BM_AsioTimerRearm/timers:1000");
        std::printf("\nbest ns per item: floor %.2f | asio handler %.2f | delayed call %.2f | long-wait step %.2f\n", floor, asio,
                    get("BM_DelayedCallRearm/calls:1000"), get("BM_LongWaitResume/runs:1000000"));
        if (floor <= 0) return;
        double worst_1k = 0;
        for (const char* runs : {"1000", "100000", "1000000"}) {
            for (const char* shuffled : {"0", "1"}) {
                const double s = get(std::string("BM_SequenceResume/runs:") + runs + "/shuffled:" + shuffled);
                if (std::string(runs) == "1000") worst_1k = std::max(worst_1k, s);
                std::printf("sequence step, %7s runs, %s: %5.2f ns = %.2fx the floor (goal <= 4)\n", runs,
                            shuffled[0] == '1' ? "shuffled frames" : "address order  ", s, s / floor);
            }
        }
        std::printf("long-wait step (20 s, 1,000,000 runs): %.2fx the floor\n", get("BM_LongWaitResume/runs:1000000") / floor);
        if (worst_1k > 0) std::printf("asio handler / sequence step at 1,000 runs: %.2fx (goal >= 15)\n", asio / worst_1k);
        for (const char* runs : {"0", "1000", "1000000"})
            std::printf("frame with nothing due, %7s idle runs: %.1f ns (goal <= 100)\n", runs, get(std::string("BM_IdleFrame/runs:") + runs));
        for (const auto& [name, bytes] : bytes_) std::printf("heap bytes per parked sequence (%s): %.0f\n", name.c_str(), bytes);
    }

private:
    std::map<std::string, double> best_ns_;
    std::map<std::string, double> bytes_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Summary reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
