// What a frame of the page's engine costs beyond the engine's own work, on the busiest
// shipped script (the Torvane scene through the combining finisher, 300 s at 60 frames a
// second): the engine with its gathering alone, then the fold into the page's state, rows
// and stream messages, then the states kept for rewinding, then the whole page session
// (its messages as one JSON text a frame, as the page is handed them). Compare each CPU
// time with the engine's alone.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/scene_loader.h"
#include "session/recorded_session.h"
#include "session/rewind.h"
#include "web/page_session.h"

namespace {

namespace fs = std::filesystem;
constexpr double kSeconds = 300;

fs::path scenes() { return fs::path(TOYSIM_SOURCE_DIR) / "scenes"; }

std::string recording() {
    std::ifstream in(scenes() / "torvane.combining.play");
    std::ostringstream text;
    text << "# Replay: toysim play \"scenes/torvane.json\" --fps 60 --seed 0\n" << in.rdbuf();
    return text.str();
}

ts::session::RecordedSession recorded() {
    ts::session::RecordedSession r;
    const ts::BuildListResult build = ts::load_build_list((scenes() / "build.json").string());
    if (std::string why = ts::session::read_recording(recording(), build.list, r); !why.empty()) throw std::runtime_error(why);
    return r;
}

enum class Part { Engine, Fold, Rewind };

void Frames(benchmark::State& state, Part part) {
    const ts::session::RecordedSession r = recorded();
    for (auto _ : state) {
        ts::session::SessionOptions o;
        o.build_file = (scenes() / "build.json").string();
        o.start = r.start;
        ts::session::Session s(std::move(o));
        if (!s.open().empty()) state.SkipWithError("the scene does not open");
        ts::session::Fold fold;
        ts::session::Rewind rewind;
        s.start();
        s.replay(r.inputs, r.inputs.size());
        while (s.engine().time() < kSeconds) {
            s.step();
            if (part == Part::Rewind) rewind.keep(s.gathered(), s.engine().frame(), s.engine().time());
            if (part == Part::Engine) s.gathered().clear();
            else fold.publish(s.gathered(), s.engine().time(), s.engine().frame(), [](const char*, const std::string&, std::uint64_t) {});
        }
    }
}

BENCHMARK_CAPTURE(Frames, EngineAlone, Part::Engine)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Frames, WithFold, Part::Fold)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Frames, WithFoldAndRewind, Part::Rewind)->Unit(benchmark::kMillisecond);

void PageSession(benchmark::State& state) {
    const std::string text = recording();
    std::size_t bytes = 0;
    for (auto _ : state) {
        ts::web::PageOptions o;
        o.build_file = (scenes() / "build.json").string();
        std::string why;
        auto s = ts::web::PageSession::play_recording(text, o, why);
        if (!s) state.SkipWithError(why.c_str());
        while (s->time() < kSeconds) bytes += s->step().size();
    }
    state.counters["message_bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(PageSession)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
