/*
 * Plays a scene without a server, as fast as frames can be computed, and writes what happened as a
 * timeline or a picture. run_play checks the options, loads the build list, scene and script, then
 * steps the engine until a stop time. Effects from the engine's trace and inputs from the script
 * meet in one Output, which prints them or collects them for the picture. Bad options return 2, a
 * failed load 1, a finished run 0.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <ostream>

#include "app/commands.h"
#include "app/files.h"
#include "session/session_script.h"
#include "session/timeline_svg.h"
#include "platform/engine.h"
#include "platform/scene_loader.h"
#include "platform/script.h"
#include "platform/timeline.h"

namespace ts::app {

namespace {

// In play the date and time follow game time, so every run reads the same clock.
class GameClock : public WallClock {
public:
    // Keeps a reference, so the engine must outlive its clock; run_play hands the clock to that
    // same engine.
    explicit GameClock(const Engine& e) : engine_(e) {}
    double now() const override { return kPlayEpoch + engine_.time(); }

private:
    const Engine& engine_;
};

// Width of the timeline's path column, kept from 6 to 48 so that short paths still line up and one
// very long path does not push the rest away.
std::size_t longest_path(const Scene& scene) {
    std::size_t n = 6;
    scene.for_each_object([&](Object& o) {
        std::size_t w = 0;
        // Counts characters, not bytes: UTF-8 continuation bytes (10xxxxxx) are skipped, so "Café"
        // is 5 bytes but counts 4.
        for (unsigned char c : o.path()) w += (c & 0xC0) != 0x80;
        n = std::max(n, w);
    });
    return std::min<std::size_t>(n, 48);
}

// Each payload starts with the verb and the script line; kinds without a case of their own add
// nothing more. A null argument is left out, and a problem, if there is one, comes last.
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

// Where the run's entries go: the timeline printer, or the picture drawn at the end.
class Output {
public:
    Output(std::ostream& out, TimelineFormat format, bool svg, std::size_t width) : printer_(out, format, width), svg_(svg), out_(out) {}
    void header() {
        if (!svg_) printer_.header();
    }
    void effect(const Effect& e) {
        if (svg_) picture_.effect(e);
        else printer_.effect(e);
    }
    // The picture gets the short label instead of the payload, so the frame number and a problem's
    // text appear only in the printed formats.
    void input(double time, std::int64_t frame, const std::string& target, const ValueMap& payload, const std::string& what) {
        if (svg_) picture_.input(time, what, target);
        else printer_.input(time, frame, target, payload);
    }
    void finish(const std::string& title, double end) {
        printer_.flush();
        if (svg_) picture_.write(out_, title, end);
    }

private:
    TimelinePrinter printer_;
    TimelineSvg picture_;
    bool svg_;
    std::ostream& out_;
};

std::string input_label(const ScriptInput& in) {
    switch (in.kind) {
        case ScriptInput::Kind::Call: return "call " + in.member;
        case ScriptInput::Kind::Set: return "set " + in.member;
        case ScriptInput::Kind::Network: return in.on ? "network on" : "network off";
        default: return std::string(input_verb(in.kind));
    }
}

}  // namespace

int run_play(const PlayOptions& options, std::ostream& out, std::ostream& err, std::istream& in, PlayStats* stats) {
    const auto started = std::chrono::steady_clock::now();
    if (options.fps < 1 || options.fps > 10000) {
        err << "toysim play: --fps is a whole number from 1 to 10000\n";
        return 2;
    }
    // Infinity and NaN are refused too: no frame time exceeds either, so the run would never reach
    // its end.
    if (options.until && !(std::isfinite(*options.until) && *options.until >= 0)) {
        err << "toysim play: --until is a number of seconds, 0 or more\n";
        return 2;
    }
    TimelineFormat format = TimelineFormat::Text;
    // For svg the format stays Text, which only fills the printer's constructor: Output then sends
    // its entries to the picture.
    const bool svg = options.format == "svg";
    if (options.format == "jsonl") format = TimelineFormat::Jsonl;
    else if (options.format != "text" && !svg) {
        err << "toysim play: --format is text, jsonl or svg\n";
        return 2;
    }

    BuildListResult build = find_build_list(options.scene, options.build);
    if (!build.ok()) {
        for (const auto& i : build.issues) err << i.line() << '\n';
        return 1;
    }

    Engine engine;
    // The range check above keeps this division from zero; 50 frames per second give a step of
    // 0.02 s.
    engine.set_step(1.0 / options.fps);
    engine.random().seed(options.seed);
    engine.set_wall_clock(std::make_unique<GameClock>(engine));

    SceneLoadResult loaded = build_scene_from_file(engine, options.scene, scene_name_for(options.scene, &build.list));
    if (!loaded.ok()) {
        err << loaded.error() << '\n';
        return 1;
    }
    session::SessionScript script;
    if (!options.script.empty()) {
        std::string text;
        if (std::string why = read_script(options.script, in, text); !why.empty()) {
            err << script_label(options.script) << ": " << why << '\n';
            return 1;
        }
        session::SessionScriptResult parsed = parse_session_script(text, script_label(options.script), *loaded.scene, &build.list);
        if (!parsed.ok()) {
            err << parsed.errors.front() << '\n';
            return 1;
        }
        script = std::move(parsed.script);
    }

    // The scene is still needed here for its paths, as it was for parsing the script;
    // replace_scene below takes it away.
    Output output(out, format, svg, longest_path(*loaded.scene));
    output.header();
    // Subscribed before the scene goes into the engine, so that effects traced while it is put in
    // place are not missed.
    const int sink = engine.trace().subscribe([&output](const Effect& e) { output.effect(e); });

    if (!options.settings.empty()) engine.set_settings(std::make_unique<SettingsStore>(options.settings));
    if (!build.list.scenes.empty()) use_build_list(engine, build.list);
    const std::string title = "toysim play " + options.scene + (options.script.empty() ? "" : " --script " + script_label(options.script));
    engine.replace_scene(std::move(loaded.scene));
    // Both callbacks hold references to the local engine and output, and run while frames are
    // stepped below.
    queue_session_script(
        engine, script,
        [&engine, &output](const ScriptInput& input, const std::string& target, const std::string& problem) {
            output.input(engine.time(), engine.frame(), target, input_payload(input, problem), input_label(input));
        },
        [&engine, &output](const session::SessionStep& s) {
            output.input(engine.time(), engine.frame(), "", ValueMap{{"input", "ad"}, {"line", s.line}, {"ad", "close"}}, "ad close");
        });

    const auto loaded_at = std::chrono::steady_clock::now();
    // Frames advance on a fixed step, or on the step the target frame rate gives.
    auto prepare = [&] {
        if (options.follow_frame_rate) follow_target_frame_rate(engine, options.fps);
    };
    auto run_until = [&](double seconds) {
        // The first frame runs whatever the limit, so --until 0 still plays one frame.
        if (engine.frames_run() == 0) {
            prepare();
            engine.step();
        }
        for (;;) {
            prepare();
            // Looks at the next frame's time before running it, after prepare() has had its chance
            // to change the step. The small tolerance admits a frame that rounding puts at
            // 0.30000000000000004 when the limit is 0.3.
            if (engine.scheduler().time_of(engine.frame() + 1) > seconds + 1e-9) break;
            engine.step();
        }
    };
    if (options.until) {
        run_until(*options.until);
    } else {
        // The last input is delivered in the first frame at or after its time; then the
        // run goes on until 2 s after the last pending wait is due, within a limit.
        const double last = script.last_time();
        // One extra step leaves room for the frame that takes the last input: at 50 frames per
        // second an input at 1.01 s needs the frame at 1.02 s, and the limit is 1.03 s.
        run_until(last + 1.0 / options.fps);
        const double limit = last + kPlaySettleLimit + 2;
        double deadline = last + 2;
        for (;;) {
            const double due = engine.latest_due_time();
            // The deadline only moves later, and never past the limit, so waits that keep renewing
            // themselves cannot hold the run open. With the last input at 3 s it starts at 5 s; a
            // wait due at 4 s moves it to 6 s, if the limit allows. A negative due time leaves it
            // as it was.
            if (due >= 0) deadline = std::min(limit, std::max(deadline, due + 2));
            prepare();
            if (engine.scheduler().time_of(engine.frame() + 1) > deadline + 1e-9) break;
            engine.step();
        }
    }
    // The subscriber refers to the local output, so it is removed before the output is finished
    // and goes out of scope.
    engine.trace().unsubscribe(sink);
    output.finish(title, engine.time());
    // A change still waiting for another process's lock on the settings file is lost.
    if (engine.settings().write_pending() && engine.settings().pending())
        err << "toysim play: warning: " << options.settings << " stayed locked by another process; the latest settings changes are not written\n";
    out.flush();
    if (stats) {
        const auto done = std::chrono::steady_clock::now();
        // Load time runs from the option checks to the queued script; frame time also includes
        // finishing and flushing the output.
        stats->load_seconds = std::chrono::duration<double>(loaded_at - started).count();
        stats->frame_seconds = std::chrono::duration<double>(done - loaded_at).count();
        stats->game_seconds = engine.time();
        stats->frames = engine.frames_run();
    }
    return 0;
}

}  // namespace ts::app
