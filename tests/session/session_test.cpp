// The session core's input path, which the page, the server and toysim play share: a
// target that is hidden, or in a hidden parent, takes no touch of any kind and nothing of
// it is recorded; an up still reaches the engine, which releases what its down pressed; a
// call reaches a component on a hidden object, as the scene's own event lists do.
#include <gtest/gtest.h>

#include <sstream>

#include "app/app_support.h"
#include "platform/scene_loader.h"
#include "session/session.h"
#include "session/session_script.h"

namespace ts::testing {
namespace {

const char* kScene = R"({
  "assets": {"clips": [{"name": "Beep", "sound": "tone", "frequency": 880, "length": 0.2}]},
  "objects": [{"name": "Canvas", "children": [
    {"name": "Go", "components": [{"Image": {}}, {"Button": {"onClick": [{"target": "Canvas/Beep", "call": "Play"}]}}]},
    {"name": "Beep", "components": [{"SoundSource": {"clip": "Beep"}}]},
    {"name": "Shown", "components": [{"Image": {}}, {"Slider": {"maxValue": 10}}]},
    {"name": "Hidden", "shown": false, "components": [{"Image": {}}, {"Slider": {"maxValue": 10}},
      {"Button": {"onClick": [{"target": "Canvas/Beep", "call": "Play"}]}}]},
    {"name": "Closed", "shown": false, "children": [{"name": "Inner", "components": [{"Image": {}}, {"Slider": {"maxValue": 10}},
      {"Button": {"onClick": [{"target": "Canvas/Beep", "call": "Play"}]}}]}]},
    {"name": "Silent", "shown": false, "components": [{"SoundSource": {"clip": "Beep"}}]}
  ]}]
})";

class SessionInputs : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("main.json", kScene);
        s = open("main.json", recorded);
        s->step();
        s->gathered().clear();
    }
    std::unique_ptr<session::Session> open(const std::string& file, std::vector<std::string>& lines) {
        session::SessionOptions o;
        o.build_file = dir.write("build-" + file, R"({"scenes": [{"index": 0, "name": "Main", "file": ")" + file + "\"}]}");
        o.record = [&lines](const std::string& line) { lines.push_back(line); };
        auto session = std::make_unique<session::Session>(std::move(o));
        EXPECT_EQ(session->open(), "");
        session->start();
        return session;
    }
    // Inputs the frame published for the fold.
    std::vector<std::string> inputs() {
        std::vector<std::string> out;
        for (const auto& p : s->gathered())
            if (!p.input.empty()) out.push_back(p.input + " " + p.effect.target);
        s->gathered().clear();
        return out;
    }
    TempDir dir;
    std::unique_ptr<session::Session> s;
    std::vector<std::string> recorded;
};

TEST_F(SessionInputs, AHiddenTargetTakesNoTouchOfAnyKind) {
    using K = session::InputKind;
    for (const char* path : {"Canvas/Hidden", "Canvas/Closed/Inner"})
        for (K kind : {K::Down, K::Click, K::Drag}) EXPECT_FALSE(s->deliver({kind, path, 0.5})) << path << " " << static_cast<int>(kind);
    EXPECT_TRUE(inputs().empty());
    EXPECT_TRUE(recorded.empty());
    for (const auto& p : s->gathered()) EXPECT_NE(p.effect.kind, EffectKind::Slider);

    EXPECT_TRUE(s->deliver({K::Drag, "Canvas/Shown", 0.5}));
    EXPECT_TRUE(s->deliver({K::Click, "Canvas/Go"}));
    EXPECT_EQ(inputs(), (std::vector<std::string>{"drag 5 Canvas/Shown", "click Canvas/Go"}));
    EXPECT_EQ(recorded, (std::vector<std::string>{"0 call \"Slider@Canvas/Shown.SetValue\" 5", "0 click \"Canvas/Go\""}));
}

TEST_F(SessionInputs, AnUpReachesTheEngineWhereverItsTargetIsNow) {
    using K = session::InputKind;
    ASSERT_TRUE(s->deliver({K::Down, "Canvas/Go"}));
    s->engine().find_object("Canvas/Go")->hide();
    EXPECT_TRUE(s->deliver({K::Up, "Canvas/Go"}));
    EXPECT_EQ(recorded, (std::vector<std::string>{"0 down \"Canvas/Go\"", "0 up \"Canvas/Go\""}));
    // A hidden button's click list does not run.
    for (const auto& p : s->gathered()) EXPECT_NE(p.effect.kind, EffectKind::SoundPlay);
}

// What a rewind or a reload does: the inputs since the scene's load, replayed onto the
// scene freshly loaded, up to the first whose target it no longer holds.
TEST_F(SessionInputs, TheInputsSinceALoadReplayOntoTheSceneFreshlyLoaded) {
    using K = session::InputKind;
    const std::vector<std::pair<int, session::Input>> given = {
        {3, {K::Click, "Canvas/Go"}}, {10, {K::Drag, "Canvas/Shown", 0.25}}, {11, {K::Drag, "Canvas/Hidden", 0.5}},
        {20, {K::Down, "Canvas/Go"}}, {31, {K::Up, "Canvas/Go"}},
    };
    std::size_t next = 0;
    for (int frame = 1; frame < 40; ++frame) {
        for (; next < given.size() && given[next].first == frame; ++next) s->submit(given[next].second);
        s->step();
    }
    const auto inputs = s->inputs_since_load();
    ASSERT_EQ(inputs.size(), 4u);  // the hidden slider took nothing
    ASSERT_TRUE(s->inputs_complete());

    std::vector<std::string> again;
    auto fresh = open("main.json", again);
    EXPECT_EQ(fresh->first_missing_target(inputs), inputs.size());
    fresh->replay(inputs, inputs.size());
    for (int frame = 0; frame < 40; ++frame) fresh->step();
    EXPECT_EQ(again, recorded);

    // A scene that lost the slider replays up to the first input on it.
    std::string without(kScene);
    without.erase(without.find(R"({"name": "Shown")"), std::string(R"({"name": "Shown", "components": [{"Image": {}}, {"Slider": {"maxValue": 10}}]},)").size());
    dir.write("changed.json", without);
    std::vector<std::string> changed_lines;
    auto changed = open("changed.json", changed_lines);
    EXPECT_EQ(changed->first_missing_target(inputs), 1u);
}

// The same input, given by a script (which may name objects by name) and by a page or the
// server (by path), is let through or refused alike, for the same reason.
TEST_F(SessionInputs, AScriptAndAPageAreRefusedAndLetThroughAlike) {
    using K = session::InputKind;
    using R = session::Refusal;
    session::Input call{K::Call, "Canvas/Silent"};
    call.type = "SoundSource";
    call.member = "Play";
    struct Case {
        session::Input input;
        R refusal;
    } cases[] = {
        {{K::Click, "Canvas/Go"}, R::None},
        {{K::Down, "Canvas/Hidden"}, R::Hidden},
        {{K::Click, "Canvas/Closed/Inner"}, R::Hidden},
        {{K::Drag, "Canvas/Closed/Inner", 0.5}, R::Hidden},
        {{K::Drag, "Canvas/Go", 0.5}, R::NoSlider},
        {{K::Up, "Canvas/Hidden"}, R::None},  // releases what is pressed, wherever it is
        {{K::Click, "Canvas/Nowhere"}, R::Missing},
        {{K::AdClose}, R::NoAdvertisement},
        {call, R::None},  // a sound source on a hidden object: called, not heard
    };
    dir.write("script.json", kScene);
    Engine engine;
    SceneLoadResult scene = build_scene_from_file(engine, dir.path("script.json"), "Main");
    ASSERT_TRUE(scene.ok());
    engine.replace_scene(std::move(scene.scene));
    engine.step();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.path + " " + std::to_string(static_cast<int>(c.input.kind)));
        EXPECT_EQ(s->deliver_input(c.input).refusal, c.refusal);
        EXPECT_EQ(session::deliver_input(engine, c.input, true).refusal, c.refusal);
    }
}

// A touch that its checks refuse changes nothing, not even what the pointer holds: a down
// on a hidden control between a down and its up leaves the first press to be clicked.
// In a script as on a page; the script's timeline still lists the refused touch.
TEST_F(SessionInputs, ARefusedTouchLeavesThePressAsItWas) {
    using K = session::InputKind;
    EXPECT_TRUE(s->deliver({K::Down, "Canvas/Go"}));
    EXPECT_FALSE(s->deliver({K::Down, "Canvas/Hidden"}));
    EXPECT_TRUE(s->deliver({K::Up, "Canvas/Go"}));
    std::size_t played = 0;
    for (const auto& p : s->gathered()) played += p.input.empty() && p.effect.kind == EffectKind::SoundPlay;
    EXPECT_EQ(played, 1u);

    app::PlayOptions o;
    o.scene = dir.write("play.json", kScene);
    o.script = dir.write("press.play", "1 down Go\n1.5 down Hidden\n2 up Go\n");
    std::ostringstream out, err;
    std::istringstream in;
    ASSERT_EQ(app::run_play(o, out, err, in), 0) << err.str();
    const std::string t = out.str();
    EXPECT_NE(t.find("input                Canvas/Hidden"), std::string::npos) << t;
    EXPECT_NE(t.find("sound.play"), std::string::npos) << "the press on Go is released over Go: a click\n" << t;
}

// What a rewind replays is kept up to its bound; past it the session says it is not whole
// (and the page refuses to play on from an earlier moment).
TEST_F(SessionInputs, TheInputsKeptForReplayStopAtTheirBound) {
    using K = session::InputKind;
    constexpr std::size_t bound = session::Session::kKeptInputs;
    for (std::size_t i = 0; i < bound; ++i) {
        ASSERT_TRUE(s->deliver({K::Drag, "Canvas/Shown", static_cast<double>(i % 10) / 10}));
        if (i % 4096 == 0) s->gathered().clear();
    }
    EXPECT_TRUE(s->inputs_complete());
    EXPECT_TRUE(s->session_inputs_complete());
    ASSERT_TRUE(s->deliver({K::Click, "Canvas/Go"}));
    EXPECT_EQ(s->inputs_since_load().size(), bound);
    EXPECT_EQ(s->session_inputs().size(), bound);
    EXPECT_FALSE(s->inputs_complete());
    EXPECT_FALSE(s->session_inputs_complete());
    EXPECT_EQ(s->session_inputs().back().input.path, "Canvas/Shown");
}

}  // namespace
}  // namespace ts::testing
