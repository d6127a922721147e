// Rewinding a scene: the state kept for a frame is the state the fold had at the end of
// that frame, wherever the frame falls between the kept states, also once the bounds let
// the oldest part go; and what a page redraws from one state to another.
#include <gtest/gtest.h>

#include "app/app_support.h"
#include "platform/json_value.h"
#include "session/rewind.h"

namespace ts::testing {
namespace {

// A lamp that blinks when Go is clicked, beeps a quarter second in and rests at half a
// second: effects in the frames of the touches and in frames between them.
const char* kScene = R"({
  "assets": {"clips": [{"name": "Beep", "sound": "tone", "frequency": 880, "length": 0.2}]},
  "objects": [{"name": "Canvas", "children": [
    {"name": "Go", "components": [{"Image": {}}, {"Button": {"onClick": [{"target": "Canvas/Lamp", "call": "Play", "arg": "Blink"}]}}]},
    {"name": "Lamp", "components": [{"AnimationPlayer": {"states": ["Default", {"name": "Blink", "moments": [
      {"at": 0.25, "target": "Canvas/Beep", "call": "Play"}, {"at": 0.5, "target": "Canvas/Lamp", "call": "Play", "arg": "Default"}]}]}}]},
    {"name": "Beep", "components": [{"SoundSource": {"clip": "Beep"}}]},
    {"name": "Level", "components": [{"Image": {}}, {"Slider": {"maxValue": 10}}]}
  ]}]
})";

class RewindTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("main.json", kScene);
        session::SessionOptions o;
        o.build_file = dir.write("build.json", R"({"scenes": [{"index": 0, "name": "Main", "file": "main.json"}]})");
        o.fps = 60;
        s = std::make_unique<session::Session>(std::move(o));
        ASSERT_EQ(s->open(), "");
        s->start();
        fold = std::make_unique<session::Fold>();
        states.clear();
    }
    // Runs `frames` frames with a click every 37 and a drag every 11, keeping each frame's
    // folded state as the page would be sent it.
    void run(session::Rewind& rewind, int frames) {
        for (int i = 0; i < frames; ++i) {
            const std::int64_t f = s->engine().frames_run();
            if (f % 37 == 3) s->submit({session::InputKind::Click, "Canvas/Go"});
            if (f % 11 == 5) s->submit({session::InputKind::Drag, "Canvas/Level", static_cast<double>(f % 10) / 10});
            s->step();
            rewind.keep(s->gathered(), s->engine().frame(), s->engine().time());
            fold->publish(s->gathered(), s->engine().time(), s->engine().frame(), [](const char*, const std::string&, std::uint64_t) {});
            states[s->engine().frame()] = fold->state().to_value(s->engine().time()).to_json();
        }
    }
    std::string at(const session::Rewind& rewind, std::int64_t frame) {
        return rewind.state_at(frame).to_value(rewind.time_of(frame)).to_json();
    }
    TempDir dir;
    std::unique_ptr<session::Session> s;
    std::unique_ptr<session::Fold> fold;
    std::map<std::int64_t, std::string> states;
};

TEST_F(RewindTest, EveryFrameShowsAgainAsTheFoldHadIt) {
    session::Rewind::Limits limits;
    limits.spacing = 8;
    session::Rewind rewind(limits);
    run(rewind, 400);
    ASSERT_EQ(rewind.first_frame(), 0);
    ASSERT_EQ(rewind.last_frame(), 399);
    EXPECT_TRUE(rewind.from_load());
    EXPECT_GT(rewind.states_kept(), 4u);
    for (std::int64_t f = 0; f <= 399; ++f) ASSERT_EQ(at(rewind, f), states[f]) << "frame " << f;
    EXPECT_DOUBLE_EQ(rewind.time_of(120), 2.0);
    // The touches are marked where they reached the engine.
    ASSERT_FALSE(rewind.marks().empty());
    EXPECT_EQ(rewind.marks().front().frame, 3);
    EXPECT_EQ(rewind.marks().front().input, "click");
    EXPECT_EQ(rewind.marks().front().target, "Canvas/Go");
}

TEST_F(RewindTest, TheBoundsLetTheOldestPartGoAndWhatIsLeftStillShowsExactly) {
    struct Case {
        const char* what;
        session::Rewind::Limits limits;
    };
    const Case cases[] = {
        {"effects", {.effects = 60, .frames = 100000, .states = 64, .state_bytes = 1 << 24, .spacing = 8}},
        {"frames", {.effects = 100000, .frames = 100, .states = 64, .state_bytes = 1 << 24, .spacing = 8}},
        {"states", {.effects = 100000, .frames = 100000, .states = 4, .state_bytes = 1 << 24, .spacing = 4}},
        {"state bytes", {.effects = 100000, .frames = 100000, .states = 64, .state_bytes = 1, .spacing = 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        session::Rewind rewind(c.limits);
        run(rewind, 600);
        EXPECT_LE(rewind.effects_kept(), c.limits.effects);
        EXPECT_LE(static_cast<std::size_t>(rewind.last_frame() - rewind.first_frame() + 1), c.limits.frames);
        EXPECT_LE(rewind.states_kept(), std::max<std::size_t>(2, c.limits.states));
        EXPECT_EQ(rewind.last_frame(), s->engine().frame());
        if (c.limits.effects < 1000 || c.limits.frames < 1000) {
            EXPECT_FALSE(rewind.from_load());
            EXPECT_GT(rewind.first_frame(), 0);
            for (const auto& m : rewind.marks()) EXPECT_GT(m.frame, rewind.first_frame());
        }
        for (std::int64_t f = rewind.first_frame(); f <= rewind.last_frame(); f += 3) ASSERT_EQ(at(rewind, f), states[f]) << "frame " << f;
    }
}

TEST(StateChange, APageRedrawsWhatDiffersAndLetsGoWhatIsNoMore) {
    auto v = [](const char* json) { return *parse_json(json); };
    const Value before = v(R"({"time": 1, "bloom": false, "objects": {"A": {"shown": true}, "A/B": {"shown": true}, "C": {"text": "1"}}})");
    const Value after = v(R"({"time": 2, "bloom": true, "objects": {"A": {"shown": true}, "C": {"text": "2"}, "D": {"shown": false}}})");
    struct Case {
        Value from, to;
        const char* want;
    };
    const Case cases[] = {
        {before, after, R"({"time":2,"bloom":true,"objects":{"A/B":null,"C":{"text":"2"},"D":{"shown":false}}})"},
        {after, after, R"({"time":2,"bloom":true,"objects":{}})"},
        {Value(), before, R"({"time":1,"bloom":false,"objects":{"A":{"shown":true},"A/B":{"shown":true},"C":{"text":"1"}}})"},
    };
    for (const Case& c : cases) EXPECT_EQ(session::state_change_json(c.from, c.to), c.want);
}

}  // namespace
}  // namespace ts::testing
