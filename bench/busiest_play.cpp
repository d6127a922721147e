// The busiest shipped script played headless, in process: the Torvane scene through the
// combining finisher (scenes/torvane.combining.play), printed as JSON lines to a stream
// that keeps nothing. bench/wasm_speed.mjs sets this against the WebAssembly build
// playing the same command line under node.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <streambuf>
#include <string>

#include "app/commands.h"

namespace {

class Discard : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void BusiestScript(benchmark::State& state) {
    const std::filesystem::path scenes = std::filesystem::path(TOYSIM_SOURCE_DIR) / "scenes";
    ts::app::PlayOptions o;
    o.scene = (scenes / "torvane.json").string();
    o.script = (scenes / "torvane.combining.play").string();
    o.until = 300;
    o.format = "jsonl";
    Discard sink;
    std::ostream out(&sink);
    std::ostringstream err;
    std::istringstream in;
    for (auto _ : state) {
        if (ts::app::run_play(o, out, err, in) != 0) state.SkipWithError(err.str().c_str());
    }
    state.counters["game_s_per_s"] = benchmark::Counter(*o.until, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BusiestScript)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
