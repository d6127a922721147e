// Scheduler costs, side by side with a floor and a peer:
//   floor      - a plain loop of std::function calls;
//   sequence   - one resumed sequence step, with 1,000 and 100,000 parked runs, each
//                waiting 0.05 s in a loop (frames of 1/120 s);
//   call       - a delayed call re-armed each time it is delivered;
//   asio       - a Boost.Asio steady_timer handler re-armed each time.
// Each case runs several repetitions; the summary uses the best of them.
#include <benchmark/benchmark.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/engine.h"

namespace ts {

class BenchTicker : public Component {
    TS_COMPONENT(BenchTicker)
public:
    long ticks = 0;
    void Begin() { start_sequence("Tick", Tick()); }
    void Again() {
        ++ticks;
        call_later("Again", 0.05);
    }

private:
    Sequence Tick() {
        for (;;) {
            ++ticks;
            co_await wait_seconds(0.05);
        }
    }
};
void BenchTicker::bind(Binder<BenchTicker>& b) {
    b.operation("Begin", &BenchTicker::Begin);
    b.operation("Again", &BenchTicker::Again);
}
TS_REGISTER_COMPONENT(BenchTicker)

}  // namespace ts

namespace {

volatile long g_sink = 0;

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

// Engine with `runs` parked sequences (or re-armed delayed calls), started over the
// first frames so that due times spread across the wheel.
struct Busy {
    ts::Engine engine;
    ts::BenchTicker* ticker = nullptr;
    Busy(int runs, bool calls) {
        engine.new_scene("bench");
        ticker = &engine.scene()->create("Ticker").add_component<ts::BenchTicker>();
        engine.start_scene();
        const int per_frame = runs / 6 + 1;
        int started = 0;
        while (started < runs) {
            for (int i = 0; i < per_frame && started < runs; ++i, ++started) {
                if (calls) ticker->call_later("Again", 0.05);
                else ticker->Begin();
            }
            engine.step();
        }
        engine.run_for(30);  // every bucket used: the steady state
    }
};

void BM_SequenceResume(benchmark::State& state) {
    Busy busy(static_cast<int>(state.range(0)), false);
    const long before = busy.ticker->ticks;
    for (auto _ : state) busy.engine.step();
    state.SetItemsProcessed(busy.ticker->ticks - before);
}

void BM_DelayedCallRearm(benchmark::State& state) {
    Busy busy(static_cast<int>(state.range(0)), true);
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
BENCHMARK(BM_SequenceResume)->Arg(1000)->Arg(100000)->Repetitions(5);
BENCHMARK(BM_DelayedCallRearm)->Arg(1000)->Repetitions(5);
BENCHMARK(BM_AsioTimerRearm)->Arg(1000)->Repetitions(5);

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
            std::string name = r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
            auto& best = best_ns_[name];
            if (best == 0 || ns < best) best = ns;
            if (r.run_name.function_name == "BM_SequenceResume") {
                const double us = r.GetAdjustedRealTime() / 1000.0;  // per frame
                auto& bf = best_frame_us_[name];
                if (bf == 0 || us < bf) bf = us;
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto get = [&](const char* n) { return best_ns_.count(n) ? best_ns_[n] : 0.0; };
        const double floor = get("BM_FunctionFloor");
        const double s1k = get("BM_SequenceResume/1000"), s100k = get("BM_SequenceResume/100000");
        const double call = get("BM_DelayedCallRearm/1000"), asio = get("BM_AsioTimerRearm/1000");
        std::printf("\nbest ns per item: floor %.2f | sequence step 1k %.2f, 100k %.2f | delayed call %.2f | asio handler %.2f\n",
                    floor, s1k, s100k, call, asio);
        if (floor > 0) std::printf("sequence step / floor: %.2fx at 1,000 runs (goal <= 6), %.2fx at 100,000 (goal <= 7)\n", s1k / floor, s100k / floor);
        if (s1k > 0) std::printf("asio handler / sequence step: %.2fx (goal >= 8)\n", asio / s1k);
        if (best_frame_us_.count("BM_SequenceResume/100000"))
            std::printf("frame with 100,000 parked runs: %.1f us (goal < 250)\n", best_frame_us_["BM_SequenceResume/100000"]);
    }

private:
    std::map<std::string, double> best_ns_;
    std::map<std::string, double> best_frame_us_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Summary reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
