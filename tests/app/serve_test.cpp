// toysim serve over HTTP: what it refuses (bad touches, paths out of the page folder,
// other sites, too many streams), the event stream's snapshot, and spoken lines.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/json_value.h"
#include "serve_support.h"
#include "support/raw_http.h"

namespace ts::testing {
namespace {

namespace fs = std::filesystem;

// Tests reach into this scene by position as well as by name: clip 1 is the spoken Line, and under
// Canvas child 0 is Go and child 3 is Lamp. One click on Go both plays Beep and sets the hidden
// Lamp to On, so keep the order and the wiring when adding objects.
const char* kScene = R"({
  "assets": {
    "sprites": [{"name": "Key", "shape": "rounded", "color": [0.2, 0.4, 0.9], "label": "Go"}],
    "clips": [{"name": "Beep", "sound": "tone", "frequency": 880, "length": 0.2},
              {"name": "Line", "sound": "speech", "text": "-v xx --version", "voice": "en"}]
  },
  "objects": [{"name": "Canvas", "children": [
    {"name": "Go", "layout": {"x": 100, "y": 200, "w": 300, "h": 120},
     "components": [{"Image": {"sprite": "Key"}},
                    {"Button": {"onClick": [{"target": "Canvas/Beep", "call": "Play"}, {"target": "Canvas/Lamp", "call": "Play", "arg": "On"}]}}]},
    {"name": "Beep", "components": [{"SoundSource": {"clip": "Beep", "volume": 0.5}}]},
    {"name": "Line", "components": [{"SoundSource": {"clip": "Line"}}]},
    {"name": "Lamp", "shown": false, "components": [{"AnimationPlayer": {"states": ["Default", {"name": "On", "motion": {"kind": "blink", "duration": 0.5}}]}}]},
    {"name": "Level", "layout": {"x": 100, "y": 400, "w": 600, "h": 80}, "components": [{"Slider": {"minValue": 0, "maxValue": 10}}]}
  ]}]
})";

const char* kBuild = R"({"scenes": [{"index": 0, "name": "Main", "file": "main.json"}]})";

std::string read(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Keeps the inputs of a recorded session without their first field. Blank lines and lines starting
// with # are dropped, and the rest is cut after its first space; a line with no space is kept
// whole, because npos + 1 wraps round to 0.
std::vector<std::string> input_lines(const std::string& script) {
    std::vector<std::string> out;
    std::istringstream in(script);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') out.push_back(line.substr(line.find(' ') + 1));
    return out;
}

class ServeApi : public Served {
protected:
    void SetUp() override {
        app::ServeOptions o;
        // The record is the tests' evidence of which inputs got as far as the engine, so it goes
        // into the scratch folder where it can be read back.
        o.record = dir.path("session.play");
        serve({{"main.json", kScene}, {"build.json", kBuild}}, o);
    }
};

TEST_F(ServeApi, BadTouchesGet400WithAJsonErrorAndNothingReachesTheEngine) {
    struct Case {
        std::string body, error;
    } cases[] = {
        {R"({"kind": "click", "path": "Canvas/Nowhere"})", "no object at Canvas/Nowhere"},
        {R"({"kind": "click", "path": "Go"})", "no object at Go"},  // paths, not names
        {R"({"kind": "poke", "path": "Canvas/Go"})", "kind is one of down, up, click, drag"},
        {R"({"path": "Canvas/Go"})", "kind is one of"},
        {R"({"kind": "click"})", "path is the object's path"},
        {R"({"kind": "click", "path": ""})", "path is the object's path"},
        {R"({"kind": "click", "path": 3})", "path is the object's path"},
        {R"({"kind": "click", "path": "Canvas/Go", "at": 1})", "unknown member \"at\""},
        {R"({"kind": "click", "path": "Canvas/Go", "value": 1})", "only drag takes a value"},
        {R"({"kind": "drag", "path": "Canvas/Level"})", "drag needs value"},
        {R"({"kind": "drag", "path": "Canvas/Level", "value": 1.5})", "drag needs value"},
        {R"({"kind": "drag", "path": "Canvas/Go", "value": 0.5})", "object Canvas/Go has no Slider"},
        {R"(["click", "Canvas/Go"])", "the body is a JSON object"},
        {R"({"kind": "click", "path": "Canvas/Go")", "the body is not JSON"},
        {R"({"kind": "click", "kind": "down", "path": "Canvas/Go"})", "the body is not JSON"},
        {"", "the body is not JSON"},
    };
    // Each body must be refused with a message that holds the case's text, so the table also fixes
    // which complaint is made. A repeated kind, for example, counts as bad JSON and not as a bad
    // member.
    for (const auto& c : cases) {
        auto r = touch(c.body);
        ASSERT_TRUE(r) << c.body;
        EXPECT_EQ(r->status, 400) << c.body;
        EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
        auto v = parse_json(r->body);
        ASSERT_TRUE(v && v->find("error") && v->find("error")->is_string()) << r->body;
        EXPECT_NE(v->find("error")->as_string().find(c.error), std::string::npos) << c.body << " -> " << r->body;
    }
    auto wrong_type = client().Post("/api/touch", R"({"kind": "click", "path": "Canvas/Go"})", "text/plain");
    EXPECT_EQ(wrong_type->status, 415);
    // The path alone is 5000 characters, past the 4096 byte limit on the body, so the size is
    // refused with 413 before the unknown path can matter.
    auto too_big = touch(R"({"kind": "click", "path": ")" + std::string(5000, 'x') + "\"}");
    EXPECT_EQ(too_big->status, 413);
    EXPECT_NE(too_big->body.find("larger than 4096 bytes"), std::string::npos);
    // No ad is showing in this scene, so there is nothing to close and the request conflicts with
    // the current state.
    auto no_ad = client().Post("/api/ad/close", "{}", "application/json");
    EXPECT_EQ(no_ad->status, 409);
    EXPECT_EQ(client().Get("/api/nothing")->status, 404);

    // One good touch: it is the only input that reached the engine.
    auto ok = touch(R"({"kind": "click", "path": "Canvas/Go"})");
    EXPECT_EQ(ok->status, 202);
    // Waiting for the click's sound before sending the drag fixes the order of the two inputs in
    // the record, which the checks on lines[0] and lines[1] depend on.
    ASSERT_TRUE(wait_effect([](const Effect& e) { return e.kind == EffectKind::SoundPlay; }));
    auto drag = touch(R"({"kind": "drag", "path": "Canvas/Level", "value": 0.25})");
    EXPECT_EQ(drag->status, 202);
    ASSERT_TRUE(wait_effect([](const Effect& e) { return e.kind == EffectKind::Slider; }));
    // The record is read after the session has stopped, not while inputs might still be added to
    // it.
    session->stop();
    const auto lines = input_lines(read(dir.path("session.play")));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "click \"Canvas/Go\"");
    // A drag gives a fraction of the slider's range, but the record holds the slider's own units:
    // with minValue 0 and maxValue 10, 0.25 becomes 0 + 0.25 * 10 = 2.5.
    EXPECT_EQ(lines[1], "call \"Slider@Canvas/Level.SetValue\" 2.5");
    EXPECT_EQ(count("sound.play"), 1u);
    EXPECT_EQ(count("slider"), 1u);
}

TEST_F(ServeApi, StaticFilesComeOnlyFromThePageFolder) {
    dir.write("secret.txt", "the secret");
    dir.write("web/.hidden.txt", "hidden");
    fs::create_symlink(dir.path("secret.txt"), dir.path("web/link.txt"));
    // This link leads from inside the page folder to the scratch folder above it, so
    // /js/up/secret.txt names an existing file without a single dot-dot in the path.
    fs::create_directory_symlink(dir.path("."), dir.path("web/js/up"));
    fs::create_directories(dir.path("web/node_modules"));
    dir.write("web/node_modules/x.js", "tool");
    // The paths try plain, percent-encoded and twice-encoded dots and slashes, links, hidden
    // names, a backslash, a zero byte, a tool folder and a bare directory. %252e decodes to %2e
    // the first time and would become a dot only if it were decoded again.
    for (const char* p : {"/../secret.txt", "/%2e%2e/secret.txt", "/%2E%2E%2Fsecret.txt", "/js/..%2f..%2fsecret.txt", "/%252e%252e/secret.txt",
                          "/link.txt", "/js/up/secret.txt", "/.hidden.txt", "/js/%2e%2e/.hidden.txt",
                          "/..\\secret.txt", "/index.html%00.txt", "/node_modules/x.js", "/js/", "//secret.txt"}) {
        auto r = client().Get(p);
        ASSERT_TRUE(r) << p;
        EXPECT_EQ(r->status, 404) << p;
        // Several of these paths contain the word secret themselves, so an error page that
        // repeated the requested path would fail here too.
        EXPECT_EQ(r->body.find("secret"), std::string::npos) << p;
    }
    auto index = client().Get("/");
    ASSERT_TRUE(index);
    EXPECT_EQ(index->status, 200);
    EXPECT_NE(index->body.find("<title>page</title>"), std::string::npos);
    EXPECT_NE(index->get_header_value("Content-Security-Policy").find("default-src 'self'"), std::string::npos);
    auto js = client().Get("/js/main.js");
    EXPECT_EQ(js->status, 200);
    EXPECT_EQ(js->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
}

TEST_F(ServeApi, RequestsFromAnotherSiteAreRefused) {
    httplib::Headers foreign_origin{{"Origin", "http://evil.example"}};
    auto post = client().Post("/api/touch", foreign_origin, R"({"kind": "click", "path": "Canvas/Go"})", "application/json");
    EXPECT_EQ(post->status, 403);
    // The connection still goes to the loopback port, but the Host header names another site, as
    // happens when a foreign name is made to resolve to this machine. The name is what must be
    // refused, even for a plain GET.
    httplib::Headers rebound{{"Host", "evil.example:" + std::to_string(port)}};
    EXPECT_EQ(client().Get("/api/state", rebound)->status, 403);
    httplib::Headers same_origin{{"Origin", "http://127.0.0.1:" + std::to_string(port)}};
    EXPECT_EQ(client().Post("/api/touch", same_origin, R"({"kind": "click", "path": "Canvas/Go"})", "application/json")->status, 202);
    wait_time(0.1);
    // The same-origin click may or may not have sounded by now, so the count can be 0 or 1. A
    // second sound would mean that the refused click had been played as well.
    EXPECT_FALSE(count("sound.play") > 1);
}

TEST_F(ServeApi, EventStreamsAreBoundedAndAGonePageFreesItsStream) {
    std::vector<std::unique_ptr<EventStream>> streams;
    for (std::size_t i = 0; i < app::kMaxStreams; ++i) streams.push_back(std::make_unique<EventStream>(port));
    // Waiting for each snapshot makes sure that every stream is really open and holds its place
    // before one more is tried.
    for (auto& s : streams) ASSERT_TRUE(s->wait([](const auto& ev) { return !ev.empty(); })) << "every stream opens with a snapshot";
    EXPECT_EQ(session->streams(), app::kMaxStreams);
    EventStream refused(port);
    // The status starts at 0 and changes once an answer has come. The result of wait is not
    // checked, since a timeout leaves 0 and fails the comparison with 503.
    refused.wait([&](const auto&) { return refused.status() != 0; });
    EXPECT_EQ(refused.status(), 503);

    // Other requests still get a thread while every stream is open.
    EXPECT_EQ(client().Get("/api/build")->status, 200);

    streams.front()->close();  // the page goes away
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The server does not notice at once that a page has gone, so the count is polled, for at most
    // 10 s, until it falls below the limit.
    while (session->streams() == app::kMaxStreams && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(session->streams(), app::kMaxStreams - 1);
    // The freed place must be usable and not just counted as free: a new stream has to open and
    // get its snapshot.
    EventStream again(port);
    EXPECT_TRUE(again.wait([](const auto& ev) { return !ev.empty() && ev[0].name == "snapshot"; }));
}

TEST_F(ServeApi, AStreamStartsWithTheCurrentStateAndNumbersItsEffects) {
    // What a page can see is what the fold made: the click's delta on a stream that was
    // open before it means that the fold has the click, whatever the effects' observer heard.
    auto is_click_delta = [](const EventStream::Event& e) {
        // Walks down objects, Canvas/Lamp, anim and state, passing a null pointer along as soon as
        // one is missing. A delta that does not touch Lamp, or an event whose data is not JSON,
        // therefore counts as no match and does not crash.
        if (e.name != "delta") return false;
        auto d = parse_json(e.data);
        const Value* objects = d ? d->find("objects") : nullptr;
        const Value* lamp = objects ? objects->find("Canvas/Lamp") : nullptr;
        const Value* anim = lamp ? lamp->find("anim") : nullptr;
        return anim && anim->find("state") && *anim->find("state") == Value("On");
    };
    auto has_delta = [&](const std::vector<EventStream::Event>& ev) { return std::any_of(ev.begin(), ev.end(), is_click_delta); };
    // This first stream serves as the signal that the click has been taken in. Opening the second
    // stream before that could give it a snapshot from before the click, and the state check on
    // Lamp would fail at random.
    EventStream before(port);
    ASSERT_TRUE(before.wait([](const auto& ev) { return !ev.empty(); }));
    ASSERT_EQ(touch(R"({"kind": "click", "path": "Canvas/Go"})")->status, 202);
    ASSERT_TRUE(before.wait(has_delta));

    EventStream stream(port);
    ASSERT_TRUE(stream.wait([](const auto& ev) { return !ev.empty(); }));
    // events() returns a copy of the list, which is gone at the end of this statement, so the
    // first event is copied out and not held by reference.
    auto first = stream.events().front();
    ASSERT_EQ(first.name, "snapshot");
    auto snap = parse_json(first.data);
    ASSERT_TRUE(snap);
    const Value* state = snap->find("state");
    ASSERT_TRUE(state && state->find("objects"));
    const Value* beep = state->find("objects")->find("Canvas/Beep");
    ASSERT_TRUE(beep && beep->find("sound") && beep->find("sound")->find("clip"));
    EXPECT_EQ(*beep->find("sound")->find("clip"), Value("Beep"));
    const Value* lamp = state->find("objects")->find("Canvas/Lamp");
    ASSERT_TRUE(lamp && lamp->find("shown"));
    EXPECT_EQ(*lamp->find("shown"), Value(false));
    ASSERT_TRUE(lamp->find("anim") && lamp->find("anim")->find("state")) << first.data;
    EXPECT_EQ(*lamp->find("anim")->find("state"), Value("On"));  // played while hidden: the state is still set
    ASSERT_TRUE(snap->find("scene") && snap->find("scene")->find("objects"));
    ASSERT_TRUE(snap->find("history") && snap->find("history")->is_list());
    ASSERT_TRUE(snap->find("seq") && snap->find("seq")->is_int());
    // The snapshot's seq is the number of the last effect it already includes. A page applies what
    // comes after it, so with seq 7 the next effect on this stream must be 8.
    const std::int64_t seq = snap->find("seq")->as_int();
    EXPECT_EQ(first.id, std::to_string(seq));

    ASSERT_EQ(touch(R"({"kind": "click", "path": "Canvas/Go"})")->status, 202);
    ASSERT_TRUE(stream.wait(has_delta));
    // The click's delta follows its effects and starts what they started, from the
    // snapshot on: the sound, and the motion of a state played while hidden.
    const auto events = stream.events();
    // The wait above has already seen such a delta and events are only added, so the search cannot
    // come back with end().
    const auto delta = std::find_if(events.begin(), events.end(), is_click_delta);
    ASSERT_TRUE(std::any_of(events.begin(), delta, [](const auto& e) { return e.name == "effect"; }));
    auto d = parse_json(delta->data);
    ASSERT_TRUE(d && d->find("from") && d->find("seq") && d->find("objects")) << delta->data;
    // The delta's range must start no later than the first effect after the snapshot and must end
    // beyond the snapshot. With seq 7, from may be 8 or less and the delta's seq must be 8 or
    // more; a from of 9 would leave effect 8 uncovered.
    EXPECT_LE(d->find("from")->as_int(), seq + 1);
    EXPECT_GT(d->find("seq")->as_int(), seq);
    const Value* beep_sound = d->find("objects")->find("Canvas/Beep") ? d->find("objects")->find("Canvas/Beep")->find("sound") : nullptr;
    ASSERT_TRUE(beep_sound && beep_sound->find("playing")) << delta->data;
    EXPECT_EQ(*beep_sound->find("playing"), Value(true));
    const Value* lamp_anim = d->find("objects")->find("Canvas/Lamp") ? d->find("objects")->find("Canvas/Lamp")->find("anim") : nullptr;
    ASSERT_TRUE(lamp_anim && lamp_anim->find("state")) << delta->data;
    EXPECT_EQ(*lamp_anim->find("state"), Value("On"));
    // Counts on from the snapshot: each effect must carry exactly the next number, in its data and
    // in its event id alike, so a lost, repeated or reordered effect shows up at once. Input and
    // delta events are skipped and use up no number here.
    std::int64_t expect = seq + 1;
    bool saw_input = false;
    for (const auto& e : stream.events()) {
        if (e.name == "input") saw_input = saw_input || e.data.find("\"click\"") != std::string::npos;
        if (e.name != "effect") continue;
        auto v = parse_json(e.data);
        ASSERT_TRUE(v && v->find("seq"));
        EXPECT_EQ(v->find("seq")->as_int(), expect);
        EXPECT_EQ(e.id, std::to_string(expect));
        EXPECT_TRUE(v->find("frame") && v->find("t") && v->find("kind") && v->find("target") && v->find("payload"));
        ++expect;
    }
    EXPECT_TRUE(saw_input);

    // A page that reconnects gets a snapshot that has caught up.
    EventStream again(port);
    ASSERT_TRUE(again.wait([](const auto& ev) { return !ev.empty(); }));
    auto snap2 = parse_json(again.events().front().data);
    ASSERT_TRUE(snap2 && snap2->find("seq"));
    // After the loop expect is one past the last effect seen, so expect - 1 is that effect's
    // number. The new snapshot may be further on, but not behind it.
    EXPECT_GE(snap2->find("seq")->as_int(), expect - 1);
}

TEST_F(ServeApi, AConnectionsBytesAreAnsweredWithoutASocketAsTheServerWould) {
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    const std::string body = R"({"kind":"click","path":"Canvas/Go"})";
    // Three requests in a row on one connection, the last asking to close it.
    const std::string out = session->answer("GET /api/build HTTP/1.1\r\n" + host + "\r\n" +
                                            "POST /api/touch HTTP/1.1\r\n" + host + "Content-Type: application/json\r\nContent-Length: " +
                                            std::to_string(body.size()) + "\r\n\r\n" + body +
                                            "GET /nothing.html HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n");
    std::vector<int> statuses;
    // The status code follows the nine characters of "HTTP/1.1 ", so the three digits start at at
    // + 9. The search goes on from at + 1 and finds the answers in the order they were written.
    for (std::size_t at = out.find("HTTP/1.1 "); at != std::string::npos; at = out.find("HTTP/1.1 ", at + 1))
        statuses.push_back(std::stoi(out.substr(at + 9, 3)));
    EXPECT_EQ(statuses, (std::vector<int>{200, 202, 404}));
    EXPECT_TRUE(wait_effect([](const Effect& e) { return e.kind == EffectKind::SoundPlay && e.target == "Canvas/Beep"; }));

    // An event stream ends after its head, as if the page went, and gives its place back.
    const std::string stream = session->answer("GET /api/events HTTP/1.1\r\n" + host + "\r\n");
    EXPECT_EQ(stream.rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_NE(stream.find("text/event-stream"), std::string::npos);
    EXPECT_EQ(session->streams(), 0u);

    // Past an interim answer to "Expect: 100-continue" too.
    const std::string expecting = session->answer("GET /api/events HTTP/1.1\r\n" + host + "Expect: 100-continue\r\nContent-Length: 2\r\n\r\n{}");
    EXPECT_NE(expecting.find("text/event-stream"), std::string::npos) << expecting;
    EXPECT_EQ(session->streams(), 0u);

    // Ranges of a stream that never ends are refused rather than cut out of it for ever.
    const std::string ranged = session->answer("GET /api/events HTTP/1.1\r\n" + host + "Range: bytes=0-1,3-4\r\n\r\n");
    EXPECT_EQ(ranged.rfind("HTTP/1.1 416", 0), 0u) << ranged;
}

// Refusals that the head alone decides come at once, before any body is asked for: no
// "100 Continue" for a request that will be refused, and a header whose name runs into
// a space before its colon (so that it would not count) is no header the server reads.
TEST_F(ServeApi, WhatTheHeadRefusesIsAnsweredAtOnceWithoutAskingForTheBody) {
    // The shared start of each head, left open on purpose: every case adds its own header lines
    // and the blank line that ends the head.
    const std::string touch = "POST /api/touch HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nContent-Type: application/json\r\n";
    const struct {
        const char* name;
        std::string head;
        int status;
    } cases[] = {
        {"another site, expecting to continue", touch + "Origin: http://evil.example\r\nExpect: 100-continue\r\nContent-Length: 36\r\n\r\n", 403},
        {"a body too large, expecting to continue", touch + "Expect: 100-continue\r\nContent-Length: 999999\r\n\r\n", 413},
        {"a space before the colon", touch + "Content-Length : 36\r\n\r\n", 400},
        {"a tab before the colon", touch + "Content-Length\t: 36\r\n\r\n", 400},
        {"a name with a space in it", touch + "Content Length: 36\r\n\r\n", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawConnection conn(port);
        ASSERT_TRUE(conn.send(c.head));
        // The body is never sent: an answer that waited for it would come after the read limit.
        const std::string answer = conn.response(std::chrono::seconds(8));
        EXPECT_EQ(status_of(answer), c.status) << answer;
        // Checking the status is not enough, since status_of looks at one answer: the whole text
        // is searched so that an interim 100 anywhere in it fails the case.
        EXPECT_EQ(answer.find("100 Continue"), std::string::npos) << answer;
    }
}

TEST_F(ServeApi, TheTimelinePictureTakesItsViewFromTheQuery) {
    auto c = client();
    for (const char* ok : {"/api/timeline.svg", "/api/timeline.svg?scene=current&width=360&at=17", "/api/timeline.svg?scene=all"}) {
        auto r = c.Get(ok);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200) << ok;
        EXPECT_EQ(r->body.rfind("<svg", 0), 0u) << ok;
    }
    EXPECT_NE(c.Get("/api/timeline.svg?scene=current")->body.find("Main so far"), std::string::npos);
    // Bad queries are refused and not replaced by defaults. 3e2 would be 300 to a floating-point
    // parser and 360px starts with a valid number, so the whole value has to be a plain number; an
    // unknown name such as zoom is an error too.
    for (const char* bad : {"/api/timeline.svg?scene=last", "/api/timeline.svg?width=99", "/api/timeline.svg?width=3e2",
                            "/api/timeline.svg?width=360px", "/api/timeline.svg?zoom=2"}) {
        auto r = c.Get(bad);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400) << bad;
        EXPECT_NE(r->body.find("\"error\""), std::string::npos) << bad;
    }
}

TEST_F(ServeApi, DescribesTheBuildListAndTheScene) {
    auto build = parse_json(client().Get("/api/build")->body);
    ASSERT_TRUE(build);
    // Compared as text, so the order of the members counts as well. The build file names no start
    // scene, and the answer fills in Main, the one scene there is.
    EXPECT_EQ(build->to_json(), R"({"scenes":[{"index":0,"name":"Main","file":"main.json"}],"start":"Main"})");
    auto scene = parse_json(client().Get("/api/scene")->body);
    ASSERT_TRUE(scene);
    EXPECT_EQ(*scene->find("name"), Value("Main"));
    const Value& sprite = scene->find("assets")->find("sprites")->as_list().at(0);
    // The scene gives three colour numbers and the answer has four: a missing alpha is filled in
    // as 1. The layout, the Image and the motion below are likewise sent with their defaults
    // written out, so a page need not know them.
    EXPECT_EQ(sprite.to_json(), R"({"name":"Key","shape":"rounded","color":[0.2,0.4,0.9,1],"label":"Go"})");
    const Value& go = scene->find("objects")->as_list().at(0).find("children")->as_list().at(0);
    EXPECT_EQ(go.find("path")->as_string(), "Canvas/Go");
    EXPECT_EQ(go.find("layout")->to_json(), R"({"x":100,"y":200,"w":300,"h":120,"rotation":0,"scale":1})");
    EXPECT_EQ(go.find("components")->as_list().at(0).to_json(), R"({"type":"Image","sprite":"Key","color":[1,1,1,1],"catchesTouches":true})");
    const Value& lamp = scene->find("objects")->as_list().at(0).find("children")->as_list().at(3);
    // A state written as a bare string and one written as an object come out in the same form, an
    // object with a name; motion is present just for the state that has one.
    EXPECT_EQ(lamp.find("components")->as_list().at(0).find("states")->to_json(),
              R"([{"name":"Default"},{"name":"On","motion":{"kind":"blink","duration":0.5,"loop":false,"times":1}}])");
}

// Sprites' pictures come from the scenes folder, and nothing else of it does.
TEST_F(Served, PicturesComeFromTheScenesFolderAndNothingElseOfIt) {
    fs::create_directories(dir.path("scenes/art"));
    dir.write("scenes/art/key face.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"/>");
    dir.write("scenes/art/notes.txt", "notes");
    dir.write("secret.svg", "<svg>secret</svg>");
    // The link has a picture's ending and lies in the folder pictures are served from, so neither
    // its name nor its place gives it away; its target lies outside.
    fs::create_symlink(dir.path("secret.svg"), dir.path("scenes/art/link.svg"));
    const std::string scene = R"({"assets": {"sprites": [{"name": "Key", "shape": "rounded", "image": "art/key face.svg"}]},
                                 "objects": [{"name": "Canvas", "components": [{"Image": {"sprite": "Key"}}]}]})";
    serve({{"main.json", scene}, {"build.json", kBuild}});
    auto described = parse_json(client().Get("/api/scene")->body);
    ASSERT_TRUE(described);
    const Value& sprite = described->find("assets")->find("sprites")->as_list().at(0);
    EXPECT_EQ(*sprite.find("image"), Value("art/key face.svg"));
    // The image member keeps the name as the scene wrote it, while url is ready to be requested:
    // the prefix /scenes/ is added and the space becomes %20.
    ASSERT_EQ(*sprite.find("url"), Value("/scenes/art/key%20face.svg"));
    auto picture = client().Get("/scenes/art/key%20face.svg");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->status, 200);
    EXPECT_EQ(picture->get_header_value("Content-Type"), "image/svg+xml");
    EXPECT_NE(picture->get_header_value("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
    // The scene files and the notes lie inside the scenes folder and are refused all the same,
    // because they are not pictures. The last path leads to the picture that was just served, but
    // its doubled slash is enough for a 404.
    for (const char* p : {"/scenes/main.json", "/scenes/build.json", "/scenes/art/notes.txt", "/scenes/art/link.svg", "/scenes/../secret.svg",
                          "/scenes/%2e%2e/secret.svg", "/scenes/art/..%2f..%2fsecret.svg", "/scenes/", "/scenes/art/", "/scenes//art/key%20face.svg"}) {
        auto r = client().Get(p);
        ASSERT_TRUE(r) << p;
        EXPECT_EQ(r->status, 404) << p;
        EXPECT_EQ(r->body.find("secret"), std::string::npos) << p;
    }
}

class Speech : public Served {
protected:
    // A stand-in for espeak-ng that writes its arguments and a small WAV file.
    std::string stub() {
        // The arguments are written out one to a line before the loop shifts them away, so
        // calls.txt shows the complete command line of each run.
        const std::string path = dir.path("fake-espeak");
        dir.write("fake-espeak",
                  "#!/bin/sh\n"
                  "printf '%s\\n' \"$@\" >> \"" + dir.path("calls.txt") + "\"\n"
                  "while [ \"$1\" != \"-w\" ]; do shift; done\n"
                  "head -c 200 /dev/zero > \"$2\"\n");
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
};

TEST_F(Speech, SpokenLinesAreRenderedOnceWithTheTextNeverReadAsAnOption) {
    app::ServeOptions o;
    o.speech_program = stub();
    // A cache folder that exists keeps its permissions.
    fs::create_directories(dir.path("speech"));
    fs::permissions(dir.path("speech"), fs::perms(0755), fs::perm_options::replace);
    serve({{"main.json", kScene}, {"build.json", kBuild}}, o);
    auto scene = parse_json(client().Get("/api/scene")->body);
    std::string url;
    // Takes the address from the scene's description, as a page would, and does not build it here.
    // If several clips had one, the last would be used.
    for (const auto& c : scene->find("assets")->find("clips")->as_list())
        if (c.find("url")) url = c.find("url")->as_string();
    ASSERT_FALSE(url.empty());
    // The second request must be answered from the cache. The exact comparison of calls.txt below
    // proves it, since another run would add its arguments at the end.
    for (int i = 0; i < 2; ++i) {
        auto r = client().Get(url);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->get_header_value("Content-Type"), "audio/wav");
        EXPECT_EQ(r->body.size(), 200u);
    }
    // Rendered under a temporary name of its own beside the cached file.
    const std::string calls = read(dir.path("calls.txt"));
    // "/api/speech/" is 12 characters long and the next 16 are the line's key, so
    // /api/speech/0123456789abcdef.wav would give 0123456789abcdef. The temporary name starts with
    // that key and a dot.
    const std::string tmp = dir.path("speech") + "/" + url.substr(12, 16) + ".";
    EXPECT_EQ(calls.rfind("-v\nen\n-w\n" + tmp, 0), 0u) << calls;
    // From the first .wav to the end of the file there must be just the -- and the text. The text
    // begins with -v, and the -- before it is what keeps the program from taking it as an option.
    EXPECT_EQ(calls.substr(calls.find(".wav\n")), ".wav\n--\n-v xx --version\n") << calls;
    // "-v\nen\n-w\n" is nine characters, so 9 plus the length of tmp is where the random part
    // begins; what lies between there and .wav is its length.
    EXPECT_EQ(calls.find(".wav\n") - (9 + tmp.size()), 6u) << calls;  // six random characters
    // The address has the right form but belongs to no line of the scene, so it is not found and
    // nothing is rendered for it.
    EXPECT_EQ(client().Get("/api/speech/0123456789abcdef.wav")->status, 404);
    EXPECT_EQ(fs::status(dir.path("speech")).permissions(), fs::perms(0755));
}

// Another local user made the cache folder first, open to all, and planted a line's file
// as a link to a file only this user may read: the folder is refused, the file never sent.
TEST_F(Speech, AFolderOthersCanWriteIsRefusedAndALinkPlantedThereIsNeverServed) {
    app::ServeOptions o;
    o.speech_program = stub();
    fs::create_directories(dir.path("speech"));
    fs::permissions(dir.path("speech"), fs::perms::all, fs::perm_options::replace);
    const std::string secret = dir.write("secret", "SECRET " + std::string(100, 's'));
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    // The session starts in spite of the folder's mode: the refusal comes when a line is asked
    // for, so one bad folder does not stop the rest of the page from working.
    serve({{"main.json", kScene}, {"build.json", kBuild}}, o);
    const std::string url = parse_json(client().Get("/api/scene")->body)->find("assets")->find("clips")->as_list().at(1).find("url")->as_string();
    // The link can be made only now, because its name comes from the address in the scene's
    // description. Dropping the first 12 characters leaves the key with its .wav ending, the name
    // of the cached file.
    fs::create_symlink(secret, dir.path("speech") + "/" + url.substr(12));
    auto r = client().Get(url);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body.find("SECRET"), std::string::npos) << "the planted link was followed";
    EXPECT_EQ(r->status, 503);
    EXPECT_NE(r->body.find("can be written by other users"), std::string::npos) << r->body;
    EXPECT_FALSE(fs::exists(dir.path("calls.txt"))) << "nothing is rendered into that folder";
}

TEST_F(Speech, WithoutTheSpeechProgramAClipIsAnErrorNotACrash) {
    app::ServeOptions o;
    o.speech_program = dir.path("no-such-program");
    serve({{"main.json", kScene}, {"build.json", kBuild}}, o);
    auto scene = parse_json(client().Get("/api/scene")->body);
    const std::string url = scene->find("assets")->find("clips")->as_list().at(1).find("url")->as_string();
    auto r = client().Get(url);
    // A missing program does not keep the session from starting; the clip is still listed with an
    // address, and asking for it gives an error that says why there is no sound.
    EXPECT_EQ(r->status, 503);
    EXPECT_NE(r->body.find("cannot be spoken"), std::string::npos);
}

TEST(ServeStart, ProblemsStopItBeforeItListens) {
    TempDir dir;
    std::filesystem::create_directories(dir.path("scenes"));
    std::filesystem::create_directories(dir.path("web"));
    dir.write("web/index.html", "x");
    // Opens a session with the given options and returns its problem, or an empty string when it
    // opened. Port 0 lets the system choose a free port, web is filled in only when the case has
    // not set it, and the session is gone again when the call returns.
    auto problem = [&](app::ServeOptions o) {
        o.port = 0;
        o.scenes = dir.path("scenes");
        if (o.web.empty()) o.web = dir.path("web");
        app::ServeSession s(o);
        return s.open();
    };
    EXPECT_NE(problem({}).find("build.json"), std::string::npos);
    // From here on the scenes folder is complete, so each case below fails for the one option it
    // changes and not for a missing file.
    dir.write("scenes/build.json", kBuild);
    dir.write("scenes/main.json", kScene);
    app::ServeOptions unknown;
    unknown.start = "Elsewhere";
    EXPECT_NE(problem(unknown).find("no scene named Elsewhere"), std::string::npos);
    app::ServeOptions no_page;
    no_page.web = dir.path("nowhere");
    EXPECT_NE(problem(no_page).find("no page in"), std::string::npos);
    app::ServeOptions bad_record;
    bad_record.record = dir.path("no/such/dir/rec.play");
    EXPECT_NE(problem(bad_record).find("cannot write the record file"), std::string::npos);
    // The same options as in the first call now open without a problem, which shows that the
    // earlier failures came from what each case left out or changed.
    EXPECT_EQ(problem({}), "");
}

}  // namespace
}  // namespace ts::testing

namespace ts::testing {
namespace {

// A request from another site whose body is itself a request: when the refusal leaves
// the body unread on a connection kept open, the body would be read as the next request.
TEST_F(ServeApi, ARefusedRequestsBodyNeverPassesForTheNextRequest) {
    // A complete, well-formed touch from this site. It travels as the body of the refused request,
    // so if those bytes were ever read as a request they would be accepted and play a sound.
    const std::string inner = request("POST", "/api/touch", port, "Content-Type: application/json\r\n", R"({"kind":"click","path":"Canvas/Go"})");
    struct Case {
        const char* name;
        std::string headers;
        int status;
    } cases[] = {
        {"another site's origin", "Origin: http://evil.example\r\nContent-Type: text/plain\r\n", 403},
        {"Host given twice", "Host: 127.0.0.1:" + std::to_string(port) + "\r\nContent-Type: text/plain\r\n", 400},
        {"several ranges", "Range: bytes=0-1,2-3\r\nContent-Type: text/plain\r\n", 416},
        {"a body too large", "Content-Type: text/plain\r\nTransfer-Encoding: chunked\r\n", 411},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawConnection conn(port);
        ASSERT_TRUE(conn.send(request("POST", "/api/touch", port, c.headers, inner)));
        std::string got;
        // The predicate does not accept any answer as complete, so reading goes on until the
        // connection closes or the time is up. Stopping after the first answer would miss a second
        // one.
        conn.receive(got, std::chrono::seconds(5), 1u << 20, [](const std::string&) { return false; });
        EXPECT_EQ(status_of(got), c.status) << got;
        // The search starts at 1 to step over the first answer's own status line at 0; any later
        // match is another answer.
        EXPECT_EQ(got.find("HTTP/1.1", 1), std::string::npos) << "a second answer: " << got;
        const std::string answered = session->answer(request("POST", "/api/touch", port, c.headers, inner));
        EXPECT_EQ(status_of(answered), c.status) << answered;
        EXPECT_EQ(answered.find("HTTP/1.1", 1), std::string::npos) << "a second answer: " << answered;
    }
    // The time is counted from the present game time, because the session has been running through
    // all the cases. The extra 0.1 gives a touch that had slipped through time to make its sound
    // before the count is read.
    wait_time(session->game_time() + 0.1);
    EXPECT_EQ(count("sound.play"), 0u) << "a touch inside a refused request reached the engine";
}

TEST_F(ServeApi, AHeaderThatDecidesHowARequestIsReadOrWhoSentItComesOnce) {
    const std::string p = std::to_string(port);
    // This body is exactly 35 bytes, the length the cases below declare. Change both together, or
    // a case could be refused for its length and not for the repeated header.
    const std::string touch = R"({"kind":"click","path":"Canvas/Go"})";
    struct Case {
        const char* name;
        std::string request;
        int status;
    } cases[] = {
        {"two lengths", "POST /api/touch HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\nContent-Type: application/json\r\nContent-Length: 35\r\ncontent-length: 2\r\n\r\n" + touch, 400},
        {"two equal lengths", "POST /api/touch HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\nContent-Type: application/json\r\nContent-Length: 35\r\nContent-Length: 35\r\n\r\n" + touch, 400},
        {"two hosts", "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\nHOST: evil.example\r\n\r\n", 400},
        {"two origins", "POST /api/touch HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\nOrigin: http://127.0.0.1:" + p +
                            "\r\nOrigin: http://evil.example\r\nContent-Type: application/json\r\nContent-Length: 35\r\n\r\n" + touch, 400},
        {"ranges of a file", request("GET", "/index.html", port, "Range: bytes=0-0,1-1,2-2\r\n"), 416},
        {"ranges of an answer", request("GET", "/api/scene", port, "Range: bytes=" + [] {
             // Builds a list of 1501 ranges, about 6000 characters, each asking for the first
             // byte. Answering them one by one would cost far more than the request did.
             std::string r = "0-0";
             for (int i = 0; i < 1500; ++i) r += ",0-0";
             return r;
         }() + "\r\n"), 416},
        {"two range headers", request("GET", "/index.html", port, "Range: bytes=0-1\r\nRange: bytes=2-3\r\n"), 416},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawConnection conn(port);
        ASSERT_TRUE(conn.send(c.request));
        const std::string got = conn.response();
        EXPECT_EQ(status_of(got), c.status) << got;
        EXPECT_NE(got.find("\"error\":"), std::string::npos) << got;
        // The same bytes go through answer() without a socket and must get the same status, so
        // both ways in keep to one set of rules.
        EXPECT_EQ(status_of(session->answer(c.request)), c.status);
    }
    wait_time(session->game_time() + 0.1);
    EXPECT_EQ(count("sound.play"), 0u);
}

TEST_F(ServeApi, OneRangeOfAFileIsSentAndTheApiAnswersWhole) {
    RawConnection file(port);
    ASSERT_TRUE(file.send(request("GET", "/index.html", port, "Range: bytes=2-10\r\n")));
    std::string got = file.response();
    EXPECT_EQ(status_of(got), 206) << got;
    // Both ends of a range are included, so 2-10 is nine bytes. The page begins with <!doctype h,
    // and leaving out bytes 0 and 1 gives "doctype h".
    EXPECT_EQ(got.substr(got.find("\r\n\r\n") + 4), "doctype h");
    EXPECT_NE(got.find("Content-Range: bytes 2-10/"), std::string::npos);

    const std::string whole = client().Get("/api/build")->body;
    RawConnection api(port);
    // An answer of the API ignores a single range: it comes as a plain 200 with the whole body and
    // without Content-Range, where several ranges would get 416.
    ASSERT_TRUE(api.send(request("GET", "/api/build", port, "Range: bytes=0-10\r\n")));
    got = api.response();
    EXPECT_EQ(status_of(got), 200) << got;
    EXPECT_EQ(got.substr(got.find("\r\n\r\n") + 4), whole);
    EXPECT_EQ(got.find("Content-Range"), std::string::npos);
}

TEST_F(ServeApi, AHeadIsReadInAFewSystemCallsNotAByteEach) {
    // A head of 8 KiB and a body, in one send, then a second request on the same connection.
    const std::string padding = "X-Padding: " + std::string(8000, 'p') + "\r\n";
    const std::string body = R"({"kind":"click","path":"Canvas/Go"})";
    RawConnection conn(port);
    // The counter belongs to the whole session, so its value before the send is kept and the
    // difference is what this connection used.
    const std::uint64_t before = session->socket_reads();
    ASSERT_TRUE(conn.send(request("POST", "/api/touch", port, "Content-Type: application/json\r\n" + padding, body) +
                          request("GET", "/api/build", port, padding)));
    std::string got;
    // Done when a second status line is there and the build list follows it. The word scenes is
    // looked for after that line, so the first answer cannot end the wait early.
    conn.receive(got, std::chrono::seconds(5), 1u << 20, [](const std::string& s) {
        const std::size_t second = s.find("HTTP/1.1", 1);
        return second != std::string::npos && s.find("\"scenes\"", second) != std::string::npos;
    });
    EXPECT_EQ(status_of(got), 202) << got;
    const std::size_t second = got.find("HTTP/1.1", 1);
    ASSERT_NE(second, std::string::npos) << got;
    EXPECT_EQ(status_of(std::string_view(got).substr(second)), 200);
    // The two requests come to more than 16000 bytes, so reading a byte at a time would need
    // thousands of calls. The bound of 16 leaves room for the data arriving in several pieces.
    EXPECT_LT(session->socket_reads() - before, 16u);
}

}  // namespace
}  // namespace ts::testing
