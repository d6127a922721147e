#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>

#include "app/commands.h"
#include "app/files.h"
#include "platform/engine.h"
#include "platform/scene_loader.h"
#include "platform/script.h"
#include "platform/timeline.h"

namespace ts::app {

namespace {

// In play the date and time follow game time, so every run reads the same clock.
class GameClock : public WallClock {
public:
    explicit GameClock(const Engine& e) : engine_(e) {}
    double now() const override { return kPlayEpoch + engine_.time(); }

private:
    const Engine& engine_;
};

std::size_t longest_path(const Scene& scene) {
    std::size_t n = 6;
    scene.for_each_object([&](Object& o) {
        std::size_t w = 0;
        for (unsigned char c : o.path()) w += (c & 0xC0) != 0x80;
        n = std::max(n, w);
    });
    return std::min<std::size_t>(n, 48);
}

ValueMap input_payload(const ScriptInput& in, const std::string& problem) {
    ValueMap p{{"input", std::string(input_verb(in.kind))}, {"line", in.line}};
    switch (in.kind) {
        case ScriptInput::Kind::Call:
            p.emplace_back("operation", in.type + "." + in.member);
            if (!in.value.is_null()) p.emplace_back("arg", in.value);
            break;
        case ScriptInput::Kind::Set:
            p.emplace_back("field", in.type + "." + in.member);
            p.emplace_back("value", in.value);
            break;
        case ScriptInput::Kind::Network: p.emplace_back("network", in.on ? "on" : "off"); break;
        default: break;
    }
    if (!problem.empty()) p.emplace_back("problem", problem);
    return p;
}

}  // namespace

int run_play(const PlayOptions& options, std::ostream& out, std::ostream& err, std::istream& in) {
    if (options.fps < 1 || options.fps > 10000) {
        err << "toysim play: --fps is a whole number from 1 to 10000\n";
        return 2;
    }
    if (options.until && !(std::isfinite(*options.until) && *options.until >= 0)) {
        err << "toysim play: --until is a number of seconds, 0 or more\n";
        return 2;
    }
    TimelineFormat format;
    if (options.format == "text") format = TimelineFormat::Text;
    else if (options.format == "jsonl") format = TimelineFormat::Jsonl;
    else {
        err << "toysim play: --format is text or jsonl\n";
        return 2;
    }

    BuildListResult build = find_build_list(options.scene, options.build);
    if (!build.ok()) {
        for (const auto& i : build.issues) err << i.line() << '\n';
        return 1;
    }

    Engine engine;
    engine.set_step(1.0 / options.fps);
    engine.random().seed(options.seed);
    engine.set_wall_clock(std::make_unique<GameClock>(engine));

    SceneLoadResult loaded = build_scene_from_file(engine, options.scene, scene_name_for(options.scene, &build.list));
    if (!loaded.ok()) {
        err << loaded.error() << '\n';
        return 1;
    }
    Script script;
    if (!options.script.empty()) {
        std::string text;
        if (!read_script(options.script, in, text)) {
            err << script_label(options.script) << ": cannot read the file\n";
            return 1;
        }
        ScriptParseResult parsed = parse_script(text, script_label(options.script), *loaded.scene);
        if (!parsed.ok()) {
            err << parsed.errors.front() << '\n';
            return 1;
        }
        script = std::move(parsed.script);
    }

    TimelinePrinter printer(out, format, longest_path(*loaded.scene));
    printer.header();
    const int sink = engine.trace().subscribe([&printer](const Effect& e) { printer.effect(e); });

    if (!options.settings.empty()) engine.set_settings(std::make_unique<SettingsStore>(options.settings));
    if (!build.list.scenes.empty()) use_build_list(engine, build.list);
    engine.replace_scene(std::move(loaded.scene));
    queue_script(engine, script, [&engine, &printer](const ScriptInput& input, const std::string& target, const std::string& problem) {
        printer.input(engine.time(), engine.frame(), target, input_payload(input, problem));
    });

    if (options.until) {
        engine.run_until(*options.until);
    } else {
        // The last input is delivered in the first frame at or after its time; then the
        // run goes on until 2 s after the last pending wait is due, within a limit.
        const double last = script.last_time();
        const double step = 1.0 / options.fps;
        engine.run_until(last + step);
        const double limit = last + kPlaySettleLimit + 2;
        double deadline = last + 2;
        for (;;) {
            const double due = engine.scheduler().latest_due_time();
            if (due >= 0) deadline = std::min(limit, std::max(deadline, due + 2));
            if (engine.scheduler().time_of(engine.frame() + 1) > deadline + 1e-9) break;
            engine.step();
        }
    }
    engine.trace().unsubscribe(sink);
    out.flush();
    return 0;
}

}  // namespace ts::app
