// Operations nested in operations (event lists calling one another) stop at one depth
// on every build: a cycle ends with one error naming the call, and the frame and the
// frames after it go on; a chain as deep as the limit runs whole.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/event_list.h"
#include "platform/scene_loader.h"
#include "platform/slider.h"
#include "platform/trace.h"

namespace ts {
namespace {

// Sliders S0..S(n-1), each one's change setting the next one. In a cycle the last one's
// change sets the first again, and each sets two values in turn, so that one of them is
// always a change; in a chain each sets 1, and the last sets nothing.
std::string slider_chain(int n, bool cycle) {
    std::string objects;
    for (int i = 0; i < n; ++i) {
        const std::string next = "Canvas/S" + std::to_string(i + 1 < n ? i + 1 : 0);
        std::string calls = "[]";
        if (cycle)
            calls = R"([{"target": ")" + next + R"(", "call": "SetValue", "arg": 0.25}, {"target": ")" + next +
                    R"(", "call": "SetValue", "arg": 0.75}])";
        else if (i + 1 < n)
            calls = R"([{"target": ")" + next + R"(", "call": "SetValue", "arg": 1}])";
        objects += std::string(i ? "," : "") + R"({"name": "S)" + std::to_string(i) + R"(", "components": [{"Slider": {"onValueChanged": )" +
                   calls + "}}]}";
    }
    return R"({"objects": [{"name": "Canvas", "children": [)" + objects + "]}]}";
}

struct Played {
    std::vector<Effect> errors;
    std::size_t slider_changes = 0;
    bool frames_went_on = false;
};

Played drag_first(int n, bool cycle) {
    Engine engine;
    TraceRecorder rec(engine.trace());
    SceneLoadResult r = build_scene(engine, slider_chain(n, cycle), "chain.json", "Chain");
    EXPECT_TRUE(r.ok()) << r.error();
    engine.replace_scene(std::move(r.scene));
    engine.step();
    Slider& first = engine.find_object("Canvas/S0")->get_component<Slider>();
    engine.invoke(first, "SetValue", 0.5);
    engine.run_until(0.5);
    Played p;
    p.errors = rec.of(EffectKind::LogError);
    p.slider_changes = rec.of(EffectKind::Slider).size();
    p.frames_went_on = engine.frame() == 60;
    return p;
}

TEST(CallDepth, ACycleOfEventListsEndsWithOneErrorAndTheFramesGoOn) {
    for (int n : {1, 2, 7}) {
        SCOPED_TRACE(n);
        const Played p = drag_first(n, true);
        ASSERT_EQ(p.errors.size(), 1u);
        const std::string message = p.errors[0].text("message");
        EXPECT_NE(message.find("Slider.SetValue on Canvas/S"), std::string::npos) << message;
        EXPECT_NE(message.find("nest more than 64 deep"), std::string::npos) << message;
        EXPECT_LE(p.slider_changes, static_cast<std::size_t>(Engine::kMaxCallDepth) * 2);
        EXPECT_TRUE(p.frames_went_on);
    }
}

// The drag itself is the first call: 64 sliders in a chain run to the last one; one more
// is the call past the limit. A chain far longer stops there too.
TEST(CallDepth, AChainAsDeepAsTheLimitRunsWholeAndOneDeeperStops) {
    const Played at = drag_first(Engine::kMaxCallDepth, false);
    EXPECT_TRUE(at.errors.empty()) << at.errors.front().text("message");
    EXPECT_EQ(at.slider_changes, static_cast<std::size_t>(Engine::kMaxCallDepth));

    for (int n : {Engine::kMaxCallDepth + 1, 2500}) {
        SCOPED_TRACE(n);
        const Played past = drag_first(n, false);
        ASSERT_EQ(past.errors.size(), 1u);
        EXPECT_NE(past.errors[0].text("message").find("Slider.SetValue on Canvas/S64 is not run"), std::string::npos)
            << past.errors[0].text("message");
        EXPECT_EQ(past.slider_changes, static_cast<std::size_t>(Engine::kMaxCallDepth));
        EXPECT_TRUE(past.frames_went_on);
    }
}

// Callbacks that components add at run time nest the same way.
TEST(CallDepth, RunTimeCallbacksThatCallThemselvesStopToo) {
    Engine engine;
    TraceRecorder rec(engine.trace());
    SceneLoadResult r = build_scene(engine, slider_chain(1, false), "one.json", "One");
    ASSERT_TRUE(r.ok()) << r.error();
    engine.replace_scene(std::move(r.scene));
    engine.step();
    Slider& s = engine.find_object("Canvas/S0")->get_component<Slider>();
    int runs = 0;
    EventList& list = s.onValueChanged;
    list.add_listener(s, "Again", [&] {
        ++runs;
        list.invoke();
    });
    list.invoke();
    EXPECT_EQ(runs, Engine::kMaxCallDepth);
    ASSERT_EQ(rec.of(EffectKind::LogError).size(), 1u);
    EXPECT_NE(rec.of(EffectKind::LogError)[0].text("message").find("Slider.Again on Canvas/S0 is not run"), std::string::npos);
    // The chain has ended: the next call runs as any other.
    list.invoke();
    EXPECT_EQ(runs, 2 * Engine::kMaxCallDepth);
}

}  // namespace
}  // namespace ts
