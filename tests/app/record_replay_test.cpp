// A served session recorded with --record replays headless with toysim play to the same
// trace, effect for effect and frame for frame: across a change of the target frame
// rate, a scene load, a slider drag, an advertisement closed on the page, random
// numbers and the wall clock.
#include <fstream>
#include <sstream>

#include "session/session_script.h"
#include "platform/engine.h"
#include "platform/text.h"
#include "platform/timeline.h"
#include "serve_support.h"

namespace ts::testing {
namespace {

// Serves a small two-scene game, drives it by touches over HTTP, then plays the script it recorded
// and compares the two traces as lines of JSON. The probe component supplies what could differ
// between the runs: random numbers, wall clock times, timed steps, an advertisement and a scene
// load. The first test waits for an effect where the next touch depends on it, and stops the
// session before reading the recording. The other two tests serve nothing: one checks hand-written
// scripts, the other the text of recorded lines.
class SessionProbe : public Component {
    TS_COMPONENT(SessionProbe)
public:
    Ref<Text> Label;
    Ref<SoundSource> Sound;
    int Rate = 0;

    // A probe whose Rate stays 0 asks for no rate. Among the probes of the two scenes, A's
    // Director alone has one, so the change to 120 comes from it.
    void on_start() override {
        if (Rate > 0) engine().set_target_frame_rate(Rate);
    }
    // The random number goes into the label's text, so a replay that draws other numbers, or draws
    // them in another order, gives a different Text effect. The slider's onValueChanged calls this
    // too, so drags use up numbers as clicks do.
    void Count() {
        ++count_;
        Label->set_text("x " + std::to_string(count_) + " " + std::to_string(engine().random().range(1000)));
    }
    void Later() { start_sequence("Later", LaterSeq()); }
    void Load(std::string scene) { engine().scenes().load(scene); }
    // The handlers are connected on the first call alone: later calls load the same advertisement
    // again, and connecting anew would run them twice. Showing waits for loaded, so one click
    // leads to load, then show.
    void Ad() {
        if (!ad_) {
            ad_ = &engine().ads().create_interstitial("unit");
            ad_->loaded.connect([this](const AdInfo&) { ad_->show(); }, handle());
            ad_->closed.connect([this](const AdInfo&) { Label->set_text("closed"); }, handle());
        }
        ad_->load();
    }
    void on_pointer_down() override { pressed_ = engine().wall_clock().now(); }
    // The held time is logged with six decimals, so a replay whose wall clock ran differently
    // between down and up would show it in the text.
    void on_pointer_up() override { log_info("held " + std::to_string(engine().wall_clock().now() - pressed_)); }

private:
    // The sound is due 0.5 s after the click and the label 0.75 s after it. The test waits for
    // neither, so how far this got before scene B is loaded is part of what the replay has to
    // match.
    Sequence LaterSeq() {
        co_await wait_seconds(0.5);
        Sound->play();
        co_await wait_seconds(0.25);
        Label->set_text("later");
    }
    int count_ = 0;
    double pressed_ = 0;
    InterstitialAd* ad_ = nullptr;
};

void SessionProbe::bind(Binder<SessionProbe>& b) {
    TS_FIELD(b, Label);
    TS_FIELD(b, Sound);
    TS_FIELD(b, Rate);
    TS_OPERATION(b, Count);
    TS_OPERATION(b, Later);
    TS_OPERATION(b, Load);
    TS_OPERATION(b, Ad);
}
TS_REGISTER_COMPONENT(SessionProbe)

std::string button(const std::string& name, int y, const std::string& call, const std::string& arg = {}) {
    // The target is fixed, so a scene that uses this needs a Canvas/Director with a probe.
    // button("Go", 300, "Load", "B") ends in "call": "Load", "arg": "B"; with an empty arg the key
    // is left out. Nothing is escaped, so the arguments must hold no quotes.
    return R"({"name": ")" + name + R"(", "layout": {"x": 0, "y": )" + std::to_string(y) +
           R"(, "w": 200, "h": 100}, "components": [{"Image": {}}, {"Button": {"onClick": [{"target": "Canvas/Director", "call": ")" + call +
           "\"" + (arg.empty() ? "" : R"(, "arg": ")" + arg + "\"") + "}]}}]}";
}

// Pad has a probe of its own, so that a press on it reaches on_pointer_down there and not the
// Director's. With maxValue 4, a drag to 0.3 sets the slider to 1.2 and one to 0.7 sets it to 2.8.
const std::string kA = R"({
  "assets": {"clips": [{"name": "Beep", "sound": "tone", "length": 0.2}]},
  "objects": [{"name": "Canvas", "children": [
    {"name": "Director", "components": [{"SessionProbe": {"Label": "Canvas/Label", "Sound": "Canvas/Beep", "Rate": 120}}]},
    {"name": "Label", "components": [{"Text": {}}]},
    {"name": "Beep", "components": [{"SoundSource": {"clip": "Beep"}}]},
    {"name": "Pad", "layout": {"x": 0, "y": 900, "w": 300, "h": 300},
     "components": [{"Image": {}}, {"SessionProbe": {"Label": "Canvas/Label", "Sound": null}}]},
    {"name": "Level", "components": [{"Slider": {"maxValue": 4, "onValueChanged": [{"target": "Canvas/Director", "call": "Count"}]}}]},
    )" + button("Count", 0, "Count") + ",\n" + button("Later", 100, "Later") + ",\n" + button("Ad", 200, "Ad") + ",\n" +
                       button("Go", 300, "Load", "B") + R"(
  ]}]
})";

// Canvas/Count has the same path as in A, so one touch path works in both scenes. Pad is missing
// here, which the script checks below rely on.
const std::string kB = R"({
  "objects": [{"name": "Canvas", "children": [
    {"name": "Director", "components": [{"SessionProbe": {"Label": "Canvas/Label", "Sound": null}}]},
    {"name": "Label", "components": [{"Text": {}}]},
    )" + button("Count", 0, "Count") + R"(
  ]}]
})";

const char* kBuild = R"({"scenes": [{"index": 0, "name": "A", "file": "a.json"}, {"index": 1, "name": "B", "file": "b.json"}]})";

class RecordReplay : public Served {
protected:
    // The 202 says that the touch was accepted, not that a frame has taken it. The pause of 25 ms
    // is about three frames at 120 a second, which spreads the touches over frames. A failed
    // ASSERT leaves this helper alone; the test that called it goes on.
    void post(const std::string& kind, const std::string& path, const std::string& extra = {}) {
        auto r = touch(R"({"kind": ")" + kind + R"(", "path": ")" + path + "\"" + extra + "}");
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 202) << r->body;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
};

TEST_F(RecordReplay, AServedSessionReplaysToTheSameTrace) {
    app::ServeOptions o;
    o.record = dir.path("session.play");
    o.seed = 7;
    serve({{"a.json", kA}, {"b.json", kB}, {"build.json", kBuild}}, o);
    // The frame rate effect shows that the Director's on_start has run, so the touches come after
    // the change to 120.
    ASSERT_TRUE(wait_effect([](const Effect& e) { return e.kind == EffectKind::AppFrameRate; }));
    post("click", "Canvas/Count");
    post("down", "Canvas/Pad");
    // With the pause in post, the pad is held for at least 145 ms, about 17 frames at 120 a
    // second, so the down and the up are well apart.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    post("up", "Canvas/Pad");
    post("click", "Canvas/Later");
    post("drag", "Canvas/Level", R"(, "value": 0.3)");
    post("drag", "Canvas/Level", R"(, "value": 0.7)");
    post("click", "Canvas/Ad");
    ASSERT_TRUE(wait_effect([](const Effect& e) { return e.kind == EffectKind::AdDisplayed; }));
    // A close is checked against the state the server publishes after the frame, which
    // comes a moment after the effect itself: the page closes what that state shows.
    const auto shown_by = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (client().Get("/api/state")->body.find("\"ad\":null") != std::string::npos && std::chrono::steady_clock::now() < shown_by)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto closed = client().Post("/api/ad/close", "{}", "application/json");
    ASSERT_EQ(closed->status, 202);
    ASSERT_TRUE(wait_effect([](const Effect& e) { return e.kind == EffectKind::AdClosed; }));
    post("click", "Canvas/Go");
    // Both scenes have a Canvas/Count, so a click sent before B is loaded would count in A
    // instead.
    ASSERT_TRUE(wait_effect([](const Effect& e) { return e.kind == EffectKind::SceneLoad && e.text("scene") == "B"; }));
    post("click", "Canvas/Count");
    ASSERT_TRUE(wait_effect([](const Effect& e) { return e.kind == EffectKind::Text && e.text("text").rfind("x 1 ", 0) == 0 && e.frame > 0; }));
    session->stop();

    std::ifstream in(dir.path("session.play"));
    std::stringstream buf;
    buf << in.rdbuf();
    const std::string script = buf.str();
    EXPECT_NE(script.find(" scene \"B\"\n"), std::string::npos) << script;
    EXPECT_NE(script.find(" ad close\n"), std::string::npos) << script;
    const std::size_t until_at = script.find("--until ");
    ASSERT_NE(until_at, std::string::npos);
    // The 8 is the length of "--until ", and stod stops at the first character that is no part of
    // the number. The replay has to end at the session's own time: ending earlier would lose
    // effects, ending later could add some.
    const double until = std::stod(script.substr(until_at + 8));

    app::PlayOptions p;
    p.scene = dir.path("scenes/a.json");
    p.script = dir.path("session.play");
    p.fps = 60;
    // The replay starts at 60 and has to move to 120 when the Director asks for it; at a fixed 60
    // its frame numbers and times would part from the served ones.
    p.follow_frame_rate = true;
    p.seed = 7;
    p.until = until;
    p.format = "jsonl";
    Outcome replay = play(p);
    ASSERT_EQ(replay.code, 0) << replay.err;

    std::vector<std::string> replayed;
    std::istringstream lines(replay.out);
    // The replay's output lists the inputs as well, which are not among the served effects, so
    // those lines are dropped before the comparison.
    for (std::string line; std::getline(lines, line);)
        if (line.find("\"kind\":\"input\"") == std::string::npos) replayed.push_back(line);
    std::vector<std::string> served;
    for (const auto& e : effects()) served.push_back(timeline_json(e.time, e.frame, name(e.kind), e.target, e.payload));
    // Two empty traces would be equal too; the lower bound makes sure that the session did
    // something worth comparing.
    EXPECT_GE(served.size(), 19u) << replay.out;
    EXPECT_EQ(replayed, served);
}

// A path is checked against the scene in force at its line: Canvas/Pad is fine at first and an
// error after "scene B". The expected error is the text that follows the script's file name, and
// may be just the start of the message.
TEST(SessionScripts, SceneAndAdLinesAreCheckedAndDeliveredInLineOrder) {
    TempDir dir;
    dir.write("a.json", kA);
    dir.write("b.json", kB);
    const std::string build = dir.write("build.json", kBuild);
    struct Case {
        std::string script, error;  // "" when it is fine
    } cases[] = {
        {"0.5 click Canvas/Go\n1 scene B\n1.5 click Canvas/Count\n", ""},
        {"0.5 click Canvas/Pad\n", ""},
        {"1 scene B\n1.5 click Canvas/Pad\n", ":2: no object at Canvas/Pad"},  // B has no pad
        {"1 scene C\n", ":1: no scene named C in the build list"},
        {"1 ad open\n", ":1: ad is followed by close"},
        {"2 ad close\n1 click Canvas/Count\n", ":2: time 1 comes before the time of an earlier line (2)"},
        {"2 scene B\n1 click Canvas/Count\n", ":2: time 1 comes before"},
        {"x scene B\n", ":1: a line starts with its time"},
        {"# a comment\n\n1 scene \"B\"\n2 ad close\n", ""},
    };
    for (const auto& c : cases) {
        const std::string file = dir.write("s.play", c.script);
        // Scene A is the one file given; B is found by its name through the build list in the same
        // folder.
        Outcome r = check({dir.path("a.json")}, file);
        if (c.error.empty()) {
            EXPECT_EQ(r.code, 0) << c.script << r.out;
        } else {
            EXPECT_EQ(r.code, 1) << c.script;
            EXPECT_NE(r.out.find(file + c.error), std::string::npos) << c.script << " -> " << r.out;
        }
    }
    (void)build;
}

TEST(SessionScripts, RecordedTimesReadBackExactly) {
    // The comparison is exact, since a time that is slightly off could put an input in another
    // frame. 0.1 + 0.2 is 0.30000000000000004 and needs 17 digits, and 1.0 / 60 cut to 0.016667
    // would not read back the same.
    for (double t : {0.0, 1.0 / 60, 0.1 + 0.2, 1.0 / 120 * 1234567, 1e-5, 42.5}) {
        const std::string s = session::script_time(t);
        EXPECT_EQ(std::stod(s), t) << s;
    }
    // Paths are written in quotes, with a quote inside them escaped by a backslash, so that a name
    // with spaces or quotes stays one word.
    EXPECT_EQ(session::touch_line(0.25, "down", "Canvas/A \"B\""), R"(0.25 down "Canvas/A \"B\"")");
    EXPECT_EQ(session::call_line(1, "Slider", "Canvas/Level", "SetValue", Value(0.5)), R"(1 call "Slider@Canvas/Level.SetValue" 0.5)");
    EXPECT_EQ(session::scene_line(2, "Torvane"), R"(2 scene "Torvane")");
    EXPECT_EQ(session::ad_close_line(3), "3 ad close");
}

}  // namespace
}  // namespace ts::testing
