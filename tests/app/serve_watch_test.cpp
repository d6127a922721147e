// toysim serve --watch: a save with a fault is shown to the pages with toysim check's own
// lines and the scene plays on as it was; a save that passes reloads the scene that plays
// in a fresh session that replays the inputs since its load, to a trace that toysim play
// of the changed scene with the same inputs makes too; an input whose object the changed
// scene lost stops the replay there, and the pages are told.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/serve_watch.h"
#include "platform/json_value.h"
#include "platform/timeline.h"
#include "serve_support.h"
#include "support/scene_fixture.h"

namespace ts::testing {
namespace {

namespace fs = std::filesystem;

const char* kBuild = R"({"scenes": [{"index": 0, "name": "Main", "file": "main.json"}, {"index": 1, "name": "Other", "file": "other.json"}]})";

// The scene as first written, with `change` put in before its last object.
std::string scene(const std::string& change = {}, bool extra = true) {
    return R"({"assets": {"clips": [{"name": "Beep", "sound": "tone", "length": 0.2}],
  "sprites": [{"name": "Dot", "shape": "circle", "color": [1, 0, 0], "image": "art/dot.svg"}]},
 "objects": [{"name": "Canvas", "children": [
   {"name": "Lamp", "shown": false, "components": [{"Image": {"sprite": "Dot"}}, {"DestroyObj": {}}]},
   {"name": "Beep", "components": [{"SoundSource": {"clip": "Beep"}}]},
   {"name": "Go", "components": [{"Image": {}}, {"Button": {"onClick": [
     {"target": "Canvas/Lamp", "call": "ActivateMe"}, {"target": "Canvas/Beep", "call": "Play"}]}}]},)" +
           change + (extra ? R"(
   {"name": "Extra", "components": [{"Image": {}}, {"Button": {"onClick": [{"target": "Canvas/Lamp", "call": "Des_obj_1S"}]}}]},)"
                           : "") +
           R"(
   {"name": "Title", "components": [{"Text": {"text": "main"}}]}
 ]}]})";
}

const char* kOther = R"({"objects": [{"name": "Canvas", "children": [{"name": "Title", "components": [{"Text": {"text": "other"}}]}]}]})";

std::vector<std::string> input_lines(const std::string& script) {
    std::vector<std::string> out;
    std::istringstream in(script);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') out.push_back(line);
    return out;
}

// The messages queued for one stream since the last call: event and data.
std::vector<std::pair<std::string, std::string>> taken(app::StreamClient& c) {
    std::string text;
    {
        std::lock_guard lock(c.m);
        text.swap(c.pending);
    }
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t end; (end = text.find("\n\n")) != std::string::npos; text.erase(0, end + 2)) {
        std::pair<std::string, std::string> m;
        std::istringstream in(text.substr(0, end));
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("event: ", 0) == 0) m.first = line.substr(7);
            else if (line.rfind("data: ", 0) == 0) m.second = line.substr(6);
        }
        out.push_back(std::move(m));
    }
    return out;
}

// A served session stepped frame by frame on this thread, and its watch: what the server
// does, without a clock.
class ServeWatching : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir.path("scenes/art"));
        dir.write("scenes/build.json", kBuild);
        dir.write("scenes/main.json", scene());
        dir.write("scenes/other.json", kOther);
        dir.write("scenes/art/dot.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>");
        options.scenes = dir.path("scenes");
        options.speech_cache = dir.path("speech");
        options.record = dir.path("session.play");
        options.seed = 5;
        options.watch = true;
        options.observer = [this](const Effect& e) { effects.push_back(timeline_json(e.time, e.frame, name(e.kind), e.target, e.payload)); };
        current = std::make_shared<app::ServedEngine>(options);
        ASSERT_EQ(current->open(), "");
        stream = current->hub().connect(4);

        app::ServeWatch::Host host;
        host.current = [this] { return current; };
        // As the server does it: a fresh session readied, the old one's pages told, and its place taken.
        host.renew = [this](const std::string& start, const std::function<std::string(app::ServedEngine&)>& prepare) {
            app::ServeOptions o = options;
            o.start = start;
            o.record = dir.path("session." + std::to_string(++sessions) + ".play");
            auto next = std::make_shared<app::ServedEngine>(o);
            if (std::string why = next->open(); !why.empty()) return why;
            const std::string farewell = prepare(*next);
            current->hub().say("reload", farewell);
            told = taken(*stream);
            current->stop();
            current = next;
            stream = current->hub().connect(4);
            return std::string();
        };
        host.log = [this](const std::string& line) { log.push_back(line); };
        watch = std::make_unique<app::ServeWatch>(options, std::move(host));
        ASSERT_EQ(watch->open(), "");
    }

    // Frames up to `frame`, with a click on `path` in the first one.
    void click_then_run(const std::string& path, std::int64_t frame) {
        if (!path.empty()) {
            ASSERT_TRUE(current->submit({session::InputKind::Click, "Canvas/" + path}));
        }
        while (current->frames_run() < frame) current->run_frame();
    }

    // toysim play of the scenes folder's main.json with `script`, to `until`: its effects.
    std::vector<std::string> played(const std::string& script, double until) {
        app::PlayOptions p;
        p.scene = dir.path("scenes/main.json");
        p.script = dir.write("replay.play", script);
        p.fps = 60;
        p.follow_frame_rate = true;
        p.seed = options.seed;
        p.until = until;
        p.format = "jsonl";
        Outcome r = play(p);
        EXPECT_EQ(r.code, 0) << r.err;
        std::vector<std::string> out;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);)
            if (line.find("\"kind\":\"input\"") == std::string::npos) out.push_back(line);
        return out;
    }

    std::string scene_now() { return parse_json(current->hub().state_json())->find("objects")->to_json(); }

    TempDir dir;
    app::ServeOptions options;
    std::shared_ptr<app::ServedEngine> current;
    std::shared_ptr<app::StreamClient> stream;
    std::unique_ptr<app::ServeWatch> watch;
    int sessions = 1;
    std::vector<std::string> effects, log;
    std::vector<std::pair<std::string, std::string>> told;  // the old session's last messages
};

TEST_F(ServeWatching, TheBuildListItsScenesAndTheirPicturesAreWatched) {
    EXPECT_EQ(watch->files(), (std::vector<std::string>{"build.json", "main.json", "art/dot.svg", "other.json"}));
    // Nothing outside the folder is opened: a build list that leads out is refused.
    dir.write("outside.json", kOther);
    dir.write("scenes/build.json", R"({"scenes": [{"index": 0, "name": "Main", "file": "../outside.json"}]})");
    app::ServeWatch other(options, {});
    EXPECT_EQ(other.open(), "--watch: " + dir.path("scenes") +
                                "/build.json: $.scenes[0].file: ../outside.json is not a file inside the scenes folder, and toysim serve "
                                "--watch opens none outside it");
}

TEST_F(ServeWatching, ASaveWithAFaultIsShownAndTheSceneThatPlaysGoesOn) {
    click_then_run("Go", 30);
    taken(*stream);
    const std::string before = current->hub().state_json();
    const auto playing = current;

    std::string bad = scene();
    bad.replace(bad.find("\"Image\": {\"sprite\""), 7, "\"Imag\"");
    dir.write("scenes/main.json", bad);
    watch->saved({"main.json"});

    const Outcome checked = check({dir.path("scenes/main.json")});
    ASSERT_EQ(checked.code, 1);
    const auto messages = taken(*stream);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, "faults");
    auto faults = parse_json(messages[0].second);
    std::string lines;
    for (const auto& l : faults->find("lines")->as_list()) lines += l.as_string() + "\n";
    EXPECT_EQ(lines, checked.out);
    EXPECT_EQ(faults->find("summary")->as_string() + "\n", checked.err);
    EXPECT_EQ(faults->find("note")->as_string(), "Main plays on as it was");
    // The server's log has the same lines.
    EXPECT_NE(std::find(log.begin(), log.end(), checked.out.substr(0, checked.out.find('\n'))), log.end());

    EXPECT_EQ(current, playing);
    EXPECT_EQ(current->hub().state_json(), before);
    // A page that joins now sees them too, after its snapshot.
    auto late = current->hub().connect(4);
    const auto first = taken(*late);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[1].first, "faults");

    // A save of another scene of the list checks it and leaves the one that plays alone.
    dir.write("scenes/other.json", kOther + std::string(" "));
    watch->saved({"other.json"});
    EXPECT_EQ(current, playing);
    EXPECT_EQ(log.back(), "toysim serve: Main plays on: none of its files changed");
    // Mended, it reloads, and the faults are gone from what a page sees.
    dir.write("scenes/main.json", scene());
    watch->saved({"main.json"});
    EXPECT_NE(current, playing);
    const auto joined = taken(*stream);
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].first, "snapshot");
}

TEST_F(ServeWatching, ASaveThatPassesReloadsAndReplaysToWhatToysimPlayMakes) {
    click_then_run("Go", 10);
    click_then_run("Extra", 40);
    click_then_run("Go", 70);
    click_then_run("", 100);
    const double at = current->hub().time();
    const auto playing = current;

    dir.write("scenes/main.json", scene(R"(
   {"name": "Note", "components": [{"Text": {"text": "changed"}}]},)"));
    effects.clear();
    taken(*stream);
    watch->saved({"main.json"});
    ASSERT_NE(current, playing);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, "reload");
    auto reload = parse_json(told[0].second);
    EXPECT_EQ(reload->find("replayed")->as_int(), 3);
    EXPECT_TRUE(reload->find("stopped")->is_null());
    EXPECT_EQ(reload->find("message")->as_string(), "Main reloaded (" + dir.path("scenes/main.json") +
                                                        ") with the 3 inputs since its load, to the same moment (1.65 s after the load)");
    EXPECT_DOUBLE_EQ(current->hub().time(), at);
    EXPECT_NE(scene_now().find("\"changed\""), std::string::npos);

    // The new session replays what the old one recorded, and toysim play of the changed
    // scene with those inputs makes the same trace.
    const std::string original = read_file(options.record), again = read_file(dir.path("session.2.play"));
    const auto lines = input_lines(original);
    ASSERT_EQ(lines.size(), 3u) << original;
    EXPECT_EQ(input_lines(again), lines) << again;
    EXPECT_EQ(effects, played(original, at));
}

TEST_F(ServeWatching, AnInputWhoseObjectIsGoneStopsTheReplayThere) {
    click_then_run("Go", 10);
    click_then_run("Extra", 40);
    click_then_run("Go", 70);
    click_then_run("", 100);
    const auto lines = input_lines(read_file(options.record));
    ASSERT_EQ(lines.size(), 3u);

    dir.write("scenes/main.json", scene({}, false));
    effects.clear();
    taken(*stream);
    watch->saved({"main.json"});
    ASSERT_EQ(told.size(), 1u);
    auto reload = parse_json(told[0].second);
    EXPECT_EQ(reload->find("replayed")->as_int(), 1);
    const Value* stopped = reload->find("stopped");
    ASSERT_TRUE(stopped && stopped->is_map());
    EXPECT_EQ(stopped->find("target")->as_string(), "Canvas/Extra");
    EXPECT_EQ(stopped->find("input")->as_string(), "click");
    const double until = stopped->find("t")->as_number();
    EXPECT_EQ(reload->find("message")->as_string(),
              "Main reloaded (" + dir.path("scenes/main.json") +
                  ") with the inputs since its load up to input 2 of 3 (click on Canvas/Extra at 0.17 s), whose object the "
                  "changed scene no longer has: it plays on from there");
    // It plays on from that moment, with the inputs before it.
    EXPECT_NEAR(current->hub().time(), until, 1e-6);
    EXPECT_DOUBLE_EQ(current->hub().time(), 10.0 / 60);
    EXPECT_EQ(effects, played(lines[0] + "\n", 10.0 / 60));
    EXPECT_EQ(input_lines(read_file(dir.path("session.2.play"))), std::vector<std::string>{lines[0]});
    // A page that joins the new session starts from its snapshot, with no faults to list.
    const auto first = taken(*stream);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].first, "snapshot");
}

TEST_F(ServeWatching, APictureTheSceneNamesReloadsItAndItsRemovalIsAFault) {
    click_then_run("", 5);
    auto playing = current;
    dir.write("scenes/art/dot.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='20'/>");
    watch->saved({"art/dot.svg"});
    EXPECT_NE(current, playing);

    playing = current;
    fs::remove(dir.path("scenes/art/dot.svg"));
    watch->saved({"art/dot.svg"});
    EXPECT_EQ(current, playing);
    const auto messages = taken(*stream);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().first, "faults");
    EXPECT_NE(messages.back().second.find("no picture file at"), std::string::npos) << messages.back().second;
}

// While a reload readies the new session, the old one holds still at the point it gave:
// it runs no frame, and a touch that comes meanwhile waits to be handed on.
TEST_F(ServeWatching, ASessionHeldAtItsPointRunsNoFrameAndKeepsTheTouchesThatCome) {
    current->start();
    const app::ReplayPoint point = current->replay_point(true);
    const std::int64_t frames = current->frames_run();
    ASSERT_TRUE(current->submit({session::InputKind::Click, "Canvas/Go"}));
    const auto queued = current->take_queued();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].path, "Canvas/Go");
    EXPECT_EQ(current->frames_run(), frames);
    EXPECT_EQ(current->replay_point(true).elapsed, point.elapsed);
    current->release();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (current->frames_run() == frames && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GT(current->frames_run(), frames) << "released, it plays on";
    current->stop();
}

// The whole server, its files watched by inotify and by polling: a save reaches the pages
// as a reload, and the page that joins again sees the changed scene.
class ServedWatching : public Served, public ::testing::WithParamInterface<bool> {
protected:
    void TearDown() override {
        if (session) session->stop();
    }
    // Written by the watch's thread until the session stops.
    std::mutex log_m;
    std::vector<std::string> log;
};

TEST_P(ServedWatching, ASaveReachesThePagesAsAReload) {
    app::ServeOptions o;
    o.watch = true;
    o.watch_poll = GetParam();
    o.log = [&](const std::string& line) {
        std::lock_guard lock(log_m);
        log.push_back(line);
    };
    fs::create_directories(dir.path("scenes/art"));
    dir.write("scenes/art/dot.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>");
    serve({{"build.json", kBuild}, {"main.json", scene()}, {"other.json", kOther}}, o);
    EXPECT_EQ(session->watching(), std::string("4 files by ") + (GetParam() ? "polling" : "inotify"));
    EventStream page(port);
    ASSERT_TRUE(page.wait([](const auto& events) { return !events.empty(); }));
    ASSERT_EQ(touch(R"({"kind": "click", "path": "Canvas/Go"})")->status, 202);
    ASSERT_TRUE(wait_effect([](const Effect& e) { return e.kind == EffectKind::SoundPlay; }));

    const std::string tmp = dir.write("scenes/.main.json.swp", scene(R"(
   {"name": "Note", "components": [{"Text": {"text": "changed"}}]},)"));
    fs::rename(tmp, dir.path("scenes/main.json"));
    ASSERT_TRUE(page.wait([](const auto& events) {
        return std::any_of(events.begin(), events.end(), [](const auto& e) { return e.name == "reload"; });
    }, std::chrono::seconds(10))) << [&] {
        std::lock_guard lock(log_m);
        std::string all;
        for (const auto& l : log) all += l + "\n";
        return all;
    }();
    EXPECT_EQ(session->sessions(), 2);
    EventStream again(port);
    ASSERT_TRUE(again.wait([](const auto& events) { return !events.empty(); }));
    EXPECT_NE(again.events()[0].data.find("\"changed\""), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(ServeByInotifyAndByPolling, ServedWatching, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Polling" : "Inotify"; });

}  // namespace
}  // namespace ts::testing
