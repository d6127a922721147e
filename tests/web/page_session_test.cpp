// The engine as the static site runs it: a page session over the shipped scenes gives the
// messages of the server's event stream, takes the page's inputs in the next frame, tells
// the page what to keep of the settings, and its trace is what `toysim play` makes of the
// same inputs at the same game times.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/commands.h"
#include "platform/binder.h"
#include "platform/json_value.h"
#include "web/page_session.h"

namespace ts::testing {
namespace {

namespace fs = std::filesystem;

std::string scenes_dir() {
    const char* dir = std::getenv("TOYSIM_SOURCE_DIR");
    return (fs::path(dir ? dir : TOYSIM_SOURCE_DIR) / "scenes").string();
}

// Equal, numbers to the timeline's precision (it prints 7 significant digits).
bool same(const Value& a, const Value& b) {
    if (a.is_number() && b.is_number()) return std::fabs(a.as_number() - b.as_number()) <= 1e-6 * std::max(1.0, std::fabs(a.as_number()));
    if (a.is_list() && b.is_list()) {
        if (a.as_list().size() != b.as_list().size()) return false;
        for (std::size_t i = 0; i < a.as_list().size(); ++i)
            if (!same(a.as_list()[i], b.as_list()[i])) return false;
        return true;
    }
    return a == b;
}

struct Message {
    std::string event;
    Value data;
};

std::vector<Message> messages(const std::string& json) {
    std::vector<Message> out;
    auto v = parse_json(json);
    EXPECT_TRUE(v && v->is_list()) << json.substr(0, 200);
    if (!v || !v->is_list()) return out;
    for (const auto& m : v->as_list()) out.push_back({m.as_list().at(0).as_string(), m.as_list().at(1)});
    return out;
}

class PageSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ComponentRegistry::find("NewsManager")) GTEST_SKIP() << "the game components are not built in";
        // A folder of the test's own: the settings file, its lock and the replay's files go with it.
        dir_ = fs::temp_directory_path() / ("toysim-page-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        settings_ = (dir_ / "settings.json").string();
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    std::unique_ptr<web::PageSession> open(std::uint64_t seed = 3) {
        web::PageOptions o;
        o.build_file = (fs::path(scenes_dir()) / "build.json").string();
        o.settings_file = settings_;
        o.seed = seed;
        auto s = std::make_unique<web::PageSession>(o);
        EXPECT_EQ(s->open(), "");
        return s;
    }

    // Every message of `frames` frames, in order.
    std::vector<Message> run(web::PageSession& s, int frames) {
        std::vector<Message> all;
        for (int i = 0; i < frames; ++i)
            for (auto& m : messages(s.step())) all.push_back(std::move(m));
        return all;
    }

    fs::path dir_;
    std::string settings_;
};

TEST_F(PageSessionTest, OpensOnTheFirstSceneOfTheBuildListWithTheServersSnapshot) {
    auto s = open();
    auto snap = parse_json(s->snapshot());
    ASSERT_TRUE(snap && snap->is_map());
    EXPECT_EQ(snap->find("build")->find("start")->as_string(), "Menu");
    EXPECT_EQ(snap->find("scene")->find("name")->as_string(), "Menu");
    EXPECT_TRUE(snap->find("state")->find("objects")->find("Canvas/TorvaneButton"));
    // The history holds the load and what the creation hooks did, numbered from 1.
    const auto& history = snap->find("history")->as_list();
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history.front().find("seq")->as_int(), 1);
    EXPECT_EQ(history.front().find("kind")->as_string(), "scene.load");
    EXPECT_EQ(snap->find("seq")->as_int(), history.back().find("seq")->as_int());
}

TEST_F(PageSessionTest, ATouchGoesInTheNextFrameBeforeItsEffectsAndALoadSendsTheSceneFirst) {
    auto s = open();
    run(*s, 3);
    ASSERT_EQ(s->input(web::PageSession::Input::Click, "Canvas/TorvaneButton"), "");
    auto frame = run(*s, 1);
    // What the menu repeated since (its reachability check) is counted before the touch.
    while (!frame.empty() && frame.front().event == "fold") frame.erase(frame.begin());
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(frame.front().event, "input");
    EXPECT_EQ(frame.front().data.find("input")->as_string(), "click");
    EXPECT_EQ(frame.front().data.find("target")->as_string(), "Canvas/TorvaneButton");
    EXPECT_EQ(frame.front().data.find("frame")->as_int(), 3);
    // The scene message comes just before the scene.load effect of the same seq.
    std::int64_t scene_seq = -1;
    bool loaded = false;
    std::string url;
    for (std::size_t i = 0; i < frame.size(); ++i) {
        if (frame[i].event == "scene") {
            scene_seq = frame[i].data.find("seq")->as_int();
            EXPECT_EQ(frame[i].data.find("scene")->find("name")->as_string(), "Torvane");
            for (const auto& c : frame[i].data.find("scene")->find("assets")->find("clips")->as_list())
                if (const Value* u = c.find("url")) url = u->as_string();
            ASSERT_LT(i + 1, frame.size());
            EXPECT_EQ(frame[i + 1].event, "effect");
            EXPECT_EQ(frame[i + 1].data.find("kind")->as_string(), "scene.load");
            EXPECT_EQ(frame[i + 1].data.find("seq")->as_int(), scene_seq);
            loaded = true;
        }
    }
    EXPECT_TRUE(loaded);
    // The next delta covers the new scene's effects from its load on, and comes after
    // them, last but for the settings.
    std::vector<Message> next;
    for (int i = 0; i < 240; ++i) {
        next = run(*s, 1);
        if (std::any_of(next.begin(), next.end(), [](const Message& m) { return m.event == "delta"; })) break;
    }
    const auto delta = std::find_if(next.rbegin(), next.rend(), [](const Message& m) { return m.event == "delta"; });
    ASSERT_NE(delta, next.rend());
    EXPECT_EQ(delta->data.find("from")->as_int(), scene_seq + 1);
    EXPECT_TRUE(std::all_of(next.rbegin(), delta, [](const Message& m) { return m.event == "settings"; }));
    EXPECT_EQ(url.rfind("speech/", 0), 0u) << url;
    EXPECT_EQ(url.size(), std::string("speech/0123456789abcdef.wav").size()) << url;
}

TEST_F(PageSessionTest, RefusesWhatTheServerRefuses) {
    auto s = open();
    run(*s, 1);
    using In = web::PageSession::Input;
    EXPECT_EQ(s->input(In::Click, "Canvas/Nowhere"), "no object at Canvas/Nowhere in scene Menu");
    EXPECT_EQ(s->input(In::Click, ""), "a touch names the path of an object");
    EXPECT_EQ(s->input(In::Drag, "Canvas/TorvaneButton", 0.5), "object Canvas/TorvaneButton has no Slider");
    EXPECT_EQ(s->input(In::AdClose), "no advertisement is on screen");
    // Nothing refused reaches the engine.
    for (const auto& m : run(*s, 2)) EXPECT_NE(m.event, "input");

    // Inputs waiting for one frame are bounded; the frame takes them all.
    for (std::size_t i = 0; i < web::PageSession::kMaxPending; ++i) ASSERT_EQ(s->input(In::Offline), "");
    EXPECT_EQ(s->input(In::Online), "too many inputs wait for the next frame");
    std::size_t delivered = 0;
    for (const auto& m : run(*s, 1)) delivered += m.event == "input";
    EXPECT_EQ(delivered, web::PageSession::kMaxPending);
    EXPECT_EQ(s->input(In::Online), "");
}

TEST_F(PageSessionTest, SettingsWrittenInAFrameComeOutForThePageToKeep) {
    auto s = open();
    std::map<std::string, Value> kept;
    auto keep = [&](const std::vector<Message>& ms) {
        for (const auto& m : ms)
            if (m.event == "settings")
                for (const auto& [k, v] : m.data.as_map()) kept[k] = v;
    };
    keep(run(*s, 2));
    EXPECT_EQ(kept["GameVersion"], Value("1.0"));
    ASSERT_EQ(s->input(web::PageSession::Input::Click, "Canvas/targetObject/CloseNews"), "");
    keep(run(*s, 1));
    EXPECT_EQ(kept["IsClosed"], Value(std::int64_t{1}));

    // The next launch reads them back: the news panel stays closed.
    s.reset();
    auto again = open();
    run(*again, 2);
    auto snap = parse_json(again->snapshot());
    EXPECT_FALSE(snap->find("state")->find("objects")->find("Canvas/targetObject")->find("shown")->as_bool());
}

TEST_F(PageSessionTest, TheBrowsersNetworkIsTheEnginesReachability) {
    auto s = open();
    run(*s, 1);
    ASSERT_EQ(s->input(web::PageSession::Input::Offline), "");
    auto frame = run(*s, 2);
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(frame.front().data.find("input")->as_string(), "network off");
    auto shown = [&] { return parse_json(s->snapshot())->find("state")->find("objects")->find("Canvas/Check")->find("shown")->as_bool(); };
    EXPECT_TRUE(shown());
    ASSERT_EQ(s->input(web::PageSession::Input::Online), "");
    run(*s, 2);
    EXPECT_FALSE(shown());
}

// The page's session replayed by `toysim play` from its recording: effect for effect the
// same trace.
TEST_F(PageSessionTest, ItsTraceIsWhatPlayMakesOfTheSameInputs) {
    auto s = open(11);
    std::vector<Message> sent;  // effects and folds
    using In = web::PageSession::Input;
    const std::vector<std::pair<int, std::pair<In, std::string>>> inputs = {
        {30, {In::Click, "Canvas/targetObject/CloseNews"}}, {60, {In::Offline, ""}},  {90, {In::Online, ""}},
        {150, {In::Click, "Canvas/TorvaneButton"}},        {400, {In::Click, "Canvas/CharacterPanel/CharacterTorvane"}},
        {520, {In::Click, "Canvas/Torvane/TorvaneHenshinButton"}}, {640, {In::Click, "Canvas/Torvane/TorvaneHenshinButton"}},
    };
    std::size_t next = 0;
    for (int frame = 0; frame < 2000; ++frame) {
        while (next < inputs.size() && inputs[next].first == frame) {
            const auto& [kind, path] = inputs[next].second;
            // An advertisement may cover the screen: the person closes it first.
            if (kind == In::Click) (void)s->input(In::AdClose);
            EXPECT_EQ(s->input(kind, path), "") << path;
            ++next;
        }
        for (auto& m : messages(s->step()))
            if (m.event == "effect" || m.event == "fold") sent.push_back(m);
    }
    const std::string script = s->recording();
    EXPECT_NE(script.find("scene \"Torvane\""), std::string::npos) << script;
    EXPECT_NE(script.find("network off"), std::string::npos) << script;
    const double end = s->time();

    fs::path file = fs::path(settings_).parent_path() / "replay.play";
    std::ofstream(file) << script;
    app::PlayOptions p;
    p.scene = (fs::path(scenes_dir()) / "menu.json").string();
    p.script = file.string();
    p.fps = 60;
    p.follow_frame_rate = true;
    p.seed = 11;
    p.until = end;
    p.format = "jsonl";
    // A settings file of its own, missing at the start as the page's was.
    const fs::path replay_settings = fs::path(settings_ + ".replay");
    fs::remove(replay_settings);
    p.settings = replay_settings.string();
    std::ostringstream out, err;
    std::istringstream in;
    ASSERT_EQ(app::run_play(p, out, err, in), 0) << err.str() << script;
    fs::remove(file);
    fs::remove(replay_settings);

    std::vector<Value> played;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
        auto v = parse_json(line);
        ASSERT_TRUE(v) << line;
        if (v->find("kind")->as_string() != "input") played.push_back(*v);
    }
    // The first effects (the first scene's load, its creation hooks) came with the
    // snapshot. From there every effect arrives once, in order: as its own message, or
    // counted by a fold on the row before it as the same effect again; what is counted
    // after the last message waits for the next one.
    ASSERT_FALSE(sent.empty());
    ASSERT_EQ(sent.front().event, "effect");
    auto alike = [&](const Value& mine, std::int64_t seq, bool same_frame) {
        ASSERT_LE(seq, static_cast<std::int64_t>(played.size()));
        const Value& theirs = played[static_cast<std::size_t>(seq - 1)];
        ASSERT_EQ(mine.find("kind")->as_string(), theirs.find("kind")->as_string()) << "effect " << seq << ": " << mine.to_json() << "\n" << theirs.to_json();
        ASSERT_EQ(mine.find("target")->as_string(), theirs.find("target")->as_string()) << "effect " << seq;
        if (same_frame) {
            ASSERT_EQ(mine.find("frame")->as_int(), theirs.find("frame")->as_int()) << "effect " << seq;
        }
        for (const auto& [k, v] : mine.find("payload")->as_map()) {
            const bool fixed = k == "t" || k == "frame" || k == "kind" || k == "target";
            const Value* other = theirs.find(fixed ? "payload." + k : k);
            ASSERT_TRUE(other && same(v, *other)) << "effect " << seq << " " << k << ": " << mine.to_json() << "\n" << theirs.to_json();
        }
    };
    std::int64_t seq_next = sent.front().data.find("seq")->as_int();
    ASSERT_GE(seq_next, 1);
    const Value* row = nullptr;
    std::size_t folded = 0;
    for (const auto& m : sent) {
        if (m.event == "effect") {
            ASSERT_EQ(m.data.find("seq")->as_int(), seq_next);
            alike(m.data, seq_next, true);
            row = &m.data;
            ++seq_next;
        } else {
            ASSERT_EQ(m.data.find("from")->as_int(), seq_next);
            for (; seq_next <= m.data.find("seq")->as_int(); ++seq_next, ++folded) alike(*row, seq_next, false);
        }
    }
    for (; seq_next <= static_cast<std::int64_t>(played.size()); ++seq_next) alike(*row, seq_next, false);
    EXPECT_GT(folded, 100u) << "the menu's reachability check repeats its hide every frame";
}

TEST_F(PageSessionTest, TheRecordingStopsAtItsBoundAndSaysSo) {
    web::PageOptions o;
    o.build_file = (fs::path(scenes_dir()) / "build.json").string();
    o.record_limit = 3;
    web::PageSession s(o);
    ASSERT_EQ(s.open(), "");
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(s.input(web::PageSession::Input::Click, "Canvas/Title"), "");
        s.step();
    }
    const std::string script = s.recording();
    std::size_t lines = 0;
    for (std::size_t at = script.find("click"); at != std::string::npos; at = script.find("click", at + 1)) ++lines;
    EXPECT_EQ(lines, 3u) << script;
    EXPECT_NE(script.find("the recording stopped after 3 lines"), std::string::npos) << script;
    EXPECT_EQ(script.find("# ended at"), std::string::npos) << script;
}

}  // namespace
}  // namespace ts::testing
