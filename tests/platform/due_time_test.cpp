// Every kind of delayed work comes due by one rule: a float-authored length lands on the
// frame of its decimal, whether it is waited, asked of a delayed call, a destroy, an
// engine task or a queued input, and at any step.
#include "support/scene_fixture.h"

namespace ts {
namespace {

class DueProbe : public Component {
    TS_COMPONENT(DueProbe)
public:
    float length = 0;
    void Arm() {
        start_sequence("Wait", WaitFor(length));
        call_later("Called", length);
        engine().destroy(*doomed, length);
        engine().post_after(length, [this] { log_info("task"); });
        engine().queue_input(engine().time() + widen_authored(length), [this] { log_info("input"); });
    }
    void Called() { log_info("call"); }
    Object* doomed = nullptr;

private:
    Sequence WaitFor(float s) {
        co_await wait_seconds(s);
        log_info("wait");
    }
};
void DueProbe::bind(Binder<DueProbe>& b) {
    TS_FIELD(b, length);
    TS_OPERATION(b, Arm);
    TS_OPERATION(b, Called);
}
TS_REGISTER_COMPONENT(DueProbe)

class DueTimeTest : public testing::SceneTest, public ::testing::WithParamInterface<int> {};

TEST_P(DueTimeTest, AWaitADelayedCallADestroyATaskAndAnInputOfOneLengthLandOnOneFrame) {
    const int fps = GetParam();
    engine.set_step(1.0 / fps);
    const float lengths[] = {0.3f, 1.1f, 2.2f};
    std::vector<DueProbe*> probes;
    for (float l : lengths) {
        auto& p = add<DueProbe>("Canvas/P" + std::to_string(static_cast<int>(l * 10)));
        p.length = l;
        p.doomed = &obj("Canvas/Doomed" + std::to_string(static_cast<int>(l * 10)));
        probes.push_back(&p);
    }
    start();
    frames(1);
    for (auto* p : probes) p->Arm();
    run_until(3);
    for (std::size_t i = 0; i < probes.size(); ++i) {
        const std::string path = probes[i]->object().path();
        // Armed in frame 0: the decimal length is a whole number of frames at each step.
        const std::int64_t expected = static_cast<std::int64_t>(std::lround(static_cast<double>(lengths[i]) * fps));
        for (const char* what : {"wait", "call", "task", "input"})
            EXPECT_EQ(frames_of("log.info", path, "message", what), std::vector<std::int64_t>{expected}) << fps << " fps, " << lengths[i] << " s, " << what;
        const auto destroyed = effects("destroy", "Canvas/Doomed" + std::to_string(static_cast<int>(lengths[i] * 10)));
        ASSERT_EQ(destroyed.size(), 1u) << lengths[i];
        EXPECT_EQ(destroyed[0].frame, expected) << fps << " fps, " << lengths[i] << " s, destroy";
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, DueTimeTest, ::testing::Values(120, 60, 30));

}  // namespace
}  // namespace ts
