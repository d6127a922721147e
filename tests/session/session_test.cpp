// The session core's input path, which the page and the server share: a target that is
// hidden, or in a hidden parent, takes no touch of any kind and nothing of it is recorded;
// an up still reaches the engine, which releases what its down pressed.
#include <gtest/gtest.h>

#include "app/app_support.h"
#include "session/session.h"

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
      {"Button": {"onClick": [{"target": "Canvas/Beep", "call": "Play"}]}}]}]}
  ]}]
})";

class SessionInputs : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("main.json", kScene);
        session::SessionOptions o;
        o.build_file = dir.write("build.json", R"({"scenes": [{"index": 0, "name": "Main", "file": "main.json"}]})");
        o.record = [this](const std::string& line) { recorded.push_back(line.substr(line.find(' ') + 1)); };
        s = std::make_unique<session::Session>(std::move(o));
        ASSERT_EQ(s->open(), "");
        s->start();
        s->step();
        s->gathered().clear();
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
    EXPECT_EQ(recorded, (std::vector<std::string>{"call \"Slider@Canvas/Shown.SetValue\" 5", "click \"Canvas/Go\""}));
}

TEST_F(SessionInputs, AnUpReachesTheEngineWhereverItsTargetIsNow) {
    using K = session::InputKind;
    ASSERT_TRUE(s->deliver({K::Down, "Canvas/Go"}));
    s->engine().find_object("Canvas/Go")->hide();
    EXPECT_TRUE(s->deliver({K::Up, "Canvas/Go"}));
    EXPECT_EQ(recorded, (std::vector<std::string>{"down \"Canvas/Go\"", "up \"Canvas/Go\""}));
    // A hidden button's click list does not run.
    for (const auto& p : s->gathered()) EXPECT_NE(p.effect.kind, EffectKind::SoundPlay);
}

}  // namespace
}  // namespace ts::testing
