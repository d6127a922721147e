// The page's transport and the server's carry one session: the same inputs, frame by
// frame, get the same answers and make the same stream (every delta, effect, fold and
// input message, and the state of every scene message), over every shipped script and
// random scripts of each scene.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/serve_hub.h"
#include "app/soak.h"
#include "platform/json_value.h"
#include "platform/slider.h"
#include "session/session_script.h"
#include "web/page_session.h"

namespace ts::testing {
namespace {

namespace fs = std::filesystem;

// The environment variable wins over the compiled-in macro of the same name, so a built test can
// be pointed at another source tree without rebuilding.
std::string scenes_dir() {
    const char* dir = std::getenv("TOYSIM_SOURCE_DIR");
    return (fs::path(dir ? dir : TOYSIM_SOURCE_DIR) / "scenes").string();
}

struct Message {
    std::string event, data;
};

// A scene message's description names the spoken lines where each transport serves them:
// its state is what both must agree on.
std::string comparable(const Message& m) {
    // Messages other than scene ones are compared as whole text, so even a different key order or
    // number format counts as a difference.
    if (m.event != "scene") return m.event + " " + m.data;
    auto v = parse_json(m.data);
    return "scene " + v->find("seq")->to_json() + " " + v->find("state")->to_json();
}

// Takes one frame's JSON array of [event, payload] pairs. Each payload is written back to text,
// because the server's side arrives as text and the two are compared as strings. Settings messages
// are dropped here, so they never take part in the comparison or shift the message indexes.
std::vector<Message> page_messages(const std::string& json) {
    std::vector<Message> out;
    auto v = parse_json(json);
    for (const auto& m : v->as_list()) {
        const std::string event = m.as_list().at(0).as_string();
        if (event != "settings") out.push_back({event, m.as_list().at(1).to_json()});
    }
    return out;
}

// The SSE messages queued for one stream since the last call.
std::vector<Message> stream_messages(app::StreamClient& c) {
    std::string text;
    {
        // The swap empties the queue while the lock is held, and parsing then works on the local
        // copy. A message is therefore returned by one call only.
        std::lock_guard lock(c.m);
        text.swap(c.pending);
    }
    std::vector<Message> out;
    // A blank line ends each message, and the erase removes it too. For example, "event: log",
    // "data: 1" and a blank line give the event "log" with the data "1". A later data line in the
    // same message would replace the earlier one.
    for (std::size_t end; (end = text.find("\n\n")) != std::string::npos; text.erase(0, end + 2)) {
        Message m;
        std::istringstream in(text.substr(0, end));
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("event: ", 0) == 0) m.event = line.substr(7);
            else if (line.rfind("data: ", 0) == 0) m.data = line.substr(6);
        }
        out.push_back(std::move(m));
    }
    return out;
}

// A script's steps as the inputs a page can give: touches, a slider's value as a drag,
// the advertisement's closing, the network. Other calls and sets are a script's own.
std::optional<session::Input> as_input(const app::SessionStep& step, Engine& engine) {
    using K = session::InputKind;
    // A step that carries no input stands for the advertisement closing.
    if (!step.input) return session::Input{K::AdClose, {}, 0};
    const ScriptInput& in = *step.input;
    // Looks the script's path up in the running engine and returns the object's own path, which
    // both transports then receive. An object that does not exist at that moment gives nothing,
    // and the step is skipped on both sides.
    auto path_of = [&](const std::string& p) -> std::optional<std::string> {
        Object* o = engine.find_object(p);
        if (!o) return std::nullopt;
        return o->path();
    };
    switch (in.kind) {
        case ScriptInput::Kind::Click:
        case ScriptInput::Kind::Down:
        case ScriptInput::Kind::Up: {
            auto p = path_of(in.path);
            if (!p) return std::nullopt;
            const K k = in.kind == ScriptInput::Kind::Click ? K::Click : in.kind == ScriptInput::Kind::Down ? K::Down : K::Up;
            return session::Input{k, *p, 0};
        }
        case ScriptInput::Kind::Network: return session::Input{in.on ? K::Online : K::Offline, {}, 0};
        case ScriptInput::Kind::Call: {
            if (in.type == "AdServiceSettings" && in.member == "CloseShownAd") return session::Input{K::AdClose, {}, 0};
            if (in.type != "Slider" || in.member != "SetValue") return std::nullopt;
            Object* o = engine.find_object(in.path);
            Slider* s = o ? o->find_component<Slider>() : nullptr;
            // A range that is empty or reversed has no fraction to drag to, and an empty one would
            // divide by zero below.
            if (!s || !(s->maxValue > s->minValue)) return std::nullopt;
            // A drag carries a fraction of the range, not the slider's value: with a range of 10
            // to 20, setting 15 becomes 0.5.
            return session::Input{K::Drag, o->path(), (in.value.as_number() - s->minValue) / (s->maxValue - s->minValue)};
        }
        case ScriptInput::Kind::Set: return std::nullopt;
    }
    return std::nullopt;
}

struct Played {
    std::string scene;  // build list name
    std::string script;  // file
};

// Plays `script` through both transports; returns the first difference, or "".
std::string compare(const Played& run, int fps) {
    const std::string dir = scenes_dir();
    web::PageOptions po;
    po.build_file = (fs::path(dir) / "build.json").string();
    po.start = run.scene;
    po.fps = fps;
    // The seed and frame rate must equal those given to the server below, or random choices and
    // frame times would diverge without any transport being at fault.
    po.seed = 7;
    web::PageSession page(po);
    if (std::string why = page.open(); !why.empty()) return why;

    app::ServeOptions so;
    so.scenes = dir;
    so.start = run.scene;
    so.fps = fps;
    so.seed = 7;
    app::ServedEngine served(so);
    if (std::string why = served.open(); !why.empty()) return why;
    // The client connects before any frame runs, so its first message can be held against the
    // page's own opening snapshot.
    auto client = served.hub().connect(1);

    // Both start from the same snapshot.
    {
        auto a = parse_json(page.snapshot());
        std::vector<Message> first = stream_messages(*client);
        if (first.size() != 1 || first[0].event != "snapshot") return "the stream does not start with one snapshot";
        auto b = parse_json(first[0].data);
        for (const char* key : {"seq", "time", "frame", "build", "state", "history", "log"})
            if (a->find(key)->to_json() != b->find(key)->to_json()) return std::string("the snapshots differ in ") + key;
    }

    std::ifstream in(run.script);
    std::stringstream text;
    text << in.rdbuf();
    // The parser needs a loaded scene. A third engine supplies it, so parsing leaves both compared
    // sessions untouched.
    Engine scratch;
    const BuildListResult build = load_build_list(po.build_file);
    const BuildEntry* entry = build.list.by_name(run.scene);
    SceneLoadResult first = build_scene_from_file(scratch, entry->path, entry->name);
    const app::SessionScriptResult parsed = app::parse_session_script(text.str(), run.script, *first.scene, &build.list);
    if (!parsed.ok()) return parsed.errors.front();
    const auto& steps = parsed.script.steps;

    Engine& engine = page.engine();
    std::size_t next = 0;
    // Two more seconds let the effects of the last step show up in the stream.
    const double end = parsed.script.last_time() + 2;
    for (int frame = 0; engine.time() < end && !page.quit(); ++frame) {
        // Steps are given before the frame that reaches their time, so later passes look one frame
        // ahead, while the first takes the steps at time zero. The small tolerance below keeps
        // rounding from delaying a step by a frame.
        const double at = frame == 0 ? 0.0 : engine.scheduler().time_of(engine.frame() + 1);
        for (; next < steps.size() && steps[next].at <= at + 1e-9; ++next) {
            auto input = as_input(steps[next], engine);
            if (!input) continue;
            const std::string a = page.input(input->kind, input->path, input->value);
            const std::string b = served.hub().check(*input);
            // Refusals must match word for word. An empty answer means the input was accepted, and
            // only then is it submitted to the server.
            if (a != b) return run.script + ":" + std::to_string(steps[next].line) + ": the page answers \"" + a + "\", the server \"" + b + "\"";
            if (a.empty() && !served.submit(*input)) return "the server is full";
        }
        const std::vector<Message> a = page_messages(page.step());
        served.run_frame();
        const std::vector<Message> b = stream_messages(*client);
        // Runs to the longer list, so an extra message on either side is reported: with three from
        // the page and two from the server, index 2 compares against "(nothing)".
        for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
            const std::string x = i < a.size() ? comparable(a[i]) : "(nothing)";
            const std::string y = i < b.size() ? comparable(b[i]) : "(nothing)";
            if (x != y) return run.script + ", frame " + std::to_string(frame) + ", message " + std::to_string(i) + ":\n  page:   " + x.substr(0, 300) + "\n  server: " + y.substr(0, 300);
        }
    }
    return {};
}

class Transports : public ::testing::TestWithParam<std::string> {};

TEST_P(Transports, ThePageAndTheServerMakeTheSameStreamOfEveryScript) {
    if (!ComponentRegistry::find("NewsManager")) GTEST_SKIP() << "the game components are not built in";
    const std::string scene = GetParam();
    const BuildListResult build = load_build_list((fs::path(scenes_dir()) / "build.json").string());
    const BuildEntry* entry = build.list.by_name(scene);
    ASSERT_TRUE(entry);
    const std::string stem = fs::path(entry->file).stem().string();

    std::vector<Played> runs;
    for (const auto& f : fs::directory_iterator(scenes_dir())) {
        const std::string name = f.path().filename().string();
        // The dot after the stem keeps out scenes whose names merely begin the same: "Menu."
        // matches "Menu.a.play" but not "Menu2.a.play".
        if (f.path().extension() == ".play" && (name.rfind(stem + ".", 0) == 0)) runs.push_back({scene, f.path().string()});
    }
    // Random scripts of the scene, as `toysim soak --emit-scripts` writes them.
    const fs::path emitted = fs::temp_directory_path() / ("toysim-transports-" + stem + "-" + std::to_string(::getpid()));
    fs::create_directories(emitted);
    app::SoakOptions soak;
    soak.scene = entry->path;
    soak.inputs = 120;
    soak.pause_seconds = 3;
    soak.emit_dir = emitted.string();
    soak.scripts = 50;
    soak.quiet = true;
    std::ostringstream out, err;
    ASSERT_EQ(app::run_soak(soak, out, err), 0) << err.str();
    for (const auto& f : fs::directory_iterator(emitted)) runs.push_back({scene, f.path().string()});
    // The random scripts alone should reach this count, so the test cannot pass by finding nothing
    // to play.
    EXPECT_GE(runs.size(), 50u);

    // A non-fatal check lets the remaining scripts play after a difference, and the directory is
    // still removed.
    for (const Played& r : runs) EXPECT_EQ(compare(r, 60), "") << r.script;
    fs::remove_all(emitted);
}

// Each name must be in the build list, or the entry assertion fails.
INSTANTIATE_TEST_SUITE_P(Scenes, Transports, ::testing::Values("Menu", "Demo", "Widgets", "Torvane", "Nettrak", "Vespral"));

}  // namespace
}  // namespace ts::testing
