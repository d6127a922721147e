// Timed sequences and delayed calls: start, waits, independence of runs, ending runs.
#include <array>
#include <cmath>
#include <limits>

#include "platform/animation_player.h"
#include "support/scene_fixture.h"

namespace ts {
namespace {

class Blinker : public Component {
    TS_COMPONENT(Blinker)
public:
    Ref<AnimationPlayer> led;
    Ref<Object> self_hide;
    int shows = 0;

    void Chain() { start_sequence("Chain", ChainSeq()); }
    void Zero() { start_sequence("Zero", ZeroSeq()); }
    void Loop() { start_sequence("Loop", LoopSeq()); }
    void HideSelf() { start_sequence("HideSelf", HideSelfSeq()); }
    void Faulty() { start_sequence("Faulty", FaultySeq()); }
    void ShowDummy() { object().show(); ++shows; }
    void Later() { call_later("ShowDummy", 0.5); }

    Sequence ChainSeq() {
        led->play("A");
        co_await wait_seconds(0.3);
        led->play("B");
        co_await wait_seconds(0.3);
        led->play("C");
        co_await wait_seconds(7.4);
        led->play("D");
    }
    Sequence ZeroSeq() {
        led->play("Z0");
        co_await wait_seconds(0);
        led->play("Z1");
    }
    Sequence LoopSeq() {
        for (int i = 0; i < 3; ++i) {
            led->play("L" + std::to_string(i));
            co_await wait_seconds(0.5);
        }
    }
    Sequence HideSelfSeq() {
        led->play("H0");
        co_await wait_seconds(0.1);
        object().hide();
        led->play("H1");  // the step that hides still finishes
        co_await wait_seconds(0.1);
        led->play("H2");
    }
    Sequence FaultySeq() {
        led->play("F0");
        co_await wait_seconds(0.1);
        self_hide->hide();  // not set: a scene fault ends this run
        led->play("F1");
    }
};
void Blinker::bind(Binder<Blinker>& b) {
    TS_FIELD(b, led);
    TS_FIELD(b, self_hide);
    TS_OPERATION(b, Chain);
    TS_OPERATION(b, Zero);
    TS_OPERATION(b, Loop);
    TS_OPERATION(b, HideSelf);
    TS_OPERATION(b, Faulty);
    TS_OPERATION(b, ShowDummy);
    TS_OPERATION(b, Later);
}
TS_REGISTER_COMPONENT(Blinker)

// One length of time, waited and asked of a delayed call three ways: as a scene's float
// field holds it, as a double, and as that float widened to a double before it reaches the
// scheduler. Each arrival logs how it came.
class DelayProbe : public Component {
    TS_COMPONENT(DelayProbe)
public:
    float length = 0;
    double exact = 0;
    void Arm() {
        start_sequence("WaitFloat", WaitFloat(length));
        start_sequence("WaitDouble", WaitDouble(exact, "wait double"));
        start_sequence("WaitWidened", WaitDouble(static_cast<double>(length), "wait widened"));
        call_later("CallFloat", length);
        call_later("CallDouble", exact);
        call_later("CallWidened", static_cast<double>(length));
    }
    void CallFloat() { log_info("call float"); }
    void CallDouble() { log_info("call double"); }
    void CallWidened() { log_info("call widened"); }

private:
    Sequence WaitFloat(float s) {
        co_await wait_seconds(s);
        log_info("wait float");
    }
    Sequence WaitDouble(double s, const char* via) {
        co_await wait_seconds(s);
        log_info(via);
    }
};
void DelayProbe::bind(Binder<DelayProbe>& b) {
    TS_FIELD(b, length);
    TS_OPERATION(b, Arm);
    TS_OPERATION(b, CallFloat);
    TS_OPERATION(b, CallDouble);
    TS_OPERATION(b, CallWidened);
}
TS_REGISTER_COMPONENT(DelayProbe)

class SequenceTest : public testing::SceneTest {
protected:
    SequenceTest() {
        led = &add<AnimationPlayer>("Canvas/LED");
        blinker = &add<Blinker>("Canvas/Gadget");
        blinker->led.reset(led);
    }
    std::vector<double> state_times(const char* state) { return times("anim", "Canvas/LED", "state", state); }
    AnimationPlayer* led;
    Blinker* blinker;
};

TEST_F(SequenceTest, FirstStepRunsInsideTheStartingCallAndChainedWaitsLandOnExactFrames) {
    start();
    run_until(1.0);
    call(*blinker, "Chain");
    // The first step ran inside the call, before any frame.
    EXPECT_EQ(state_times("A"), std::vector<double>{1.0});
    run_until(10);
    EXPECT_EQ(state_times("B"), std::vector<double>{1.3});
    EXPECT_EQ(state_times("C"), std::vector<double>{1.6});
    EXPECT_EQ(state_times("D"), std::vector<double>{9.0});
    // 0.3 s at 120 frames/s is 36 frames exactly, never 37.
    EXPECT_EQ(effects("anim", "Canvas/LED")[1].frame, 120 + 36);
    EXPECT_EQ(effects("anim", "Canvas/LED")[3].frame, 120 + 960);
}

TEST_F(SequenceTest, ChainFromTimeZeroEndsAtEightSeconds) {
    start();
    call(*blinker, "Chain");
    run_until(9);
    EXPECT_EQ(state_times("D"), std::vector<double>{8.0});
    EXPECT_EQ(effects("anim", "Canvas/LED").back().frame, 960);
}

TEST_F(SequenceTest, WaitOfZeroResumesInTheNextFrameWhetherSetByAnInputOrAStep) {
    start();
    frames(1);  // frame 0
    call_at(0.05, *blinker, "Zero");
    run_until(0.2);
    auto z0 = effects("anim", "Canvas/LED");
    ASSERT_EQ(z0.size(), 2u);
    EXPECT_EQ(z0[1].frame, z0[0].frame + 1);
}

TEST_F(SequenceTest, OverlappingRunsAreIndependent) {
    start();
    call(*blinker, "Loop");
    run_until(0.25);
    call(*blinker, "Loop");
    run_until(3);
    EXPECT_EQ(state_times("L0"), (std::vector<double>{0.0, 0.25}));
    EXPECT_EQ(state_times("L1"), (std::vector<double>{0.5, 0.75}));
    EXPECT_EQ(state_times("L2"), (std::vector<double>{1.0, 1.25}));
}

struct EndCase {
    const char* name;
    const char* hide;  // object hidden at 0.2 s
};

class SequenceEndTest : public SequenceTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(SequenceEndTest, HidingTheOwnerOrAnAncestorEndsTheRunForGood) {
    start();
    call(*blinker, "Loop");
    run_until(0.2);
    find(GetParam().hide)->hide();
    run_until(0.3);
    find(GetParam().hide)->show();  // shown again before the next step: still ended
    run_until(3);
    EXPECT_EQ(state_times("L0").size(), 1u);
    EXPECT_TRUE(state_times("L1").empty());
    EXPECT_EQ(engine.scheduler().parked_runs(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Owner, SequenceEndTest,
                         ::testing::Values(EndCase{"own object", "Canvas/Gadget"}, EndCase{"ancestor", "Canvas"}),
                         [](const auto& info) { return info.param.hide == std::string("Canvas") ? "Ancestor" : "OwnObject"; });

TEST_F(SequenceTest, RunThatHidesItsOwnObjectFinishesTheStep) {
    start();
    call(*blinker, "HideSelf");
    run_until(1);
    EXPECT_EQ(state_times("H1"), std::vector<double>{0.1});
    EXPECT_TRUE(state_times("H2").empty());
}

TEST_F(SequenceTest, StartingOnAnInactiveObjectStartsNothingAndWarns) {
    obj("Canvas/Gadget").set_shown_initially(false);
    start();
    call(*blinker, "Loop");
    run_until(1);
    EXPECT_TRUE(state_times("L0").empty());
    ASSERT_EQ(log_lines("warn").size(), 1u);
    EXPECT_NE(log_lines("warn")[0].find("Loop"), std::string::npos);
    EXPECT_NE(log_lines("warn")[0].find("Blinker on Canvas/Gadget"), std::string::npos);
}

TEST_F(SequenceTest, DestroyingTheOwnerEndsItsRuns) {
    start();
    call(*blinker, "Loop");
    engine.destroy(obj("Canvas/Gadget"));
    run_until(2);
    EXPECT_EQ(state_times("L0").size(), 1u);
    EXPECT_TRUE(state_times("L1").empty());
    EXPECT_EQ(engine.scheduler().parked_runs(), 0u);
}

TEST_F(SequenceTest, FaultInAStepEndsThatRunOnlyAndIsLoggedOnce) {
    start();
    call(*blinker, "Faulty");
    call(*blinker, "Loop");
    run_until(2);
    EXPECT_TRUE(state_times("F1").empty());
    EXPECT_EQ(state_times("L2").size(), 1u);
    auto errors = log_lines("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "scene fault in Blinker.Faulty on Canvas/Gadget: field self_hide is not set");
}

TEST_F(SequenceTest, DelayedCallIsDeliveredWhileHiddenAndLostOnDestroy) {
    start();
    call(*blinker, "Later");
    obj("Canvas/Gadget").hide();
    run_until(0.6);
    EXPECT_EQ(blinker->shows, 1);
    EXPECT_TRUE(has(0.5, "show", "Canvas/Gadget"));

    call(*blinker, "Later");
    engine.destroy(obj("Canvas/Gadget"));
    run_until(2);
    EXPECT_EQ(effects("show", "Canvas/Gadget").size(), 1u);
    EXPECT_EQ(engine.scheduler().pending_calls(), 0u);
}

}  // namespace
}  // namespace ts

namespace ts {
namespace {

class DelayFrameTest : public testing::SceneTest, public ::testing::WithParamInterface<int> {};

// A delay lands on the first frame whose time reaches it, counted from the frame that
// armed it: never a frame late through the rounding of a float, never a frame early. A
// float-authored length also keeps its place in the due order: same length, start order.
TEST_P(DelayFrameTest, DelaysLandOnTheirFrameWhateverTypeCarriesThem) {
    const int fps = GetParam();
    const int millis[] = {10, 100, 160, 250, 299, 300, 301, 350, 1100, 1200, 1800, 2200, 4200, 7300, 9990};
    std::vector<DelayProbe*> probes;
    for (int ms : millis) {
        auto& p = add<DelayProbe>("Canvas/P" + std::to_string(ms));
        p.length = static_cast<float>(ms / 1000.0);
        p.exact = ms / 1000.0;
        probes.push_back(&p);
    }
    engine.set_step(1.0 / fps);
    start();
    frames(1);
    const std::int64_t later = 1001;  // armed again where game time carries rounding of its own
    for (auto* p : probes) p->Arm();
    frames(static_cast<int>(later));
    for (auto* p : probes) p->Arm();
    run_for(11);
    for (std::size_t i = 0; i < probes.size(); ++i) {
        const std::int64_t frames_due = (static_cast<std::int64_t>(millis[i]) * fps + 999) / 1000;  // exact ceiling
        const std::vector<std::int64_t> expected{frames_due, later + frames_due};
        for (const char* via : {"wait float", "wait double", "wait widened", "call float", "call double", "call widened"})
            EXPECT_EQ(frames_of("log.info", "Canvas/P" + std::to_string(millis[i]), "message", via), expected)
                << millis[i] << " ms at " << fps << " fps, " << via;
        std::vector<std::string> order;
        for (const auto& e : effects("log.info", "Canvas/P" + std::to_string(millis[i]))) {
            const std::string m = e.text("message");
            if (m.find("widened") == std::string::npos) order.push_back(m);
        }
        const std::vector<std::string> once{"wait float", "wait double", "call float", "call double"};
        std::vector<std::string> twice = once;
        twice.insert(twice.end(), once.begin(), once.end());
        EXPECT_EQ(order, twice) << millis[i] << " ms at " << fps << " fps";
    }
}

// Armed at 120 frames per second, the step changes one frame later: each delay keeps
// its due time and lands on the first frame of the new step that reaches it.
TEST_P(DelayFrameTest, DelaysKeepTheirTimeWhenTheFrameStepChanges) {
    const int fps = GetParam();
    const int millis[] = {10, 100, 300, 301, 1100, 2200, 7300, 9990, 20000};
    std::vector<DelayProbe*> probes;
    for (int ms : millis) {
        auto& p = add<DelayProbe>("Canvas/P" + std::to_string(ms));
        p.length = static_cast<float>(ms / 1000.0);
        p.exact = ms / 1000.0;
        probes.push_back(&p);
    }
    start();
    frames(1);
    for (auto* p : probes) p->Arm();
    frames(1);
    engine.set_step(1.0 / fps);
    run_for(21);
    for (std::size_t i = 0; i < probes.size(); ++i) {
        // First k with 1/120 + k/fps >= ms/1000, in whole numbers.
        const std::int64_t num = (120 * static_cast<std::int64_t>(millis[i]) - 1000) * fps;
        const std::int64_t k = std::max<std::int64_t>(1, (num + 119999) / 120000);
        const std::int64_t expected = 1 + k;
        for (const char* via : {"wait float", "wait double", "wait widened", "call float", "call double", "call widened"})
            EXPECT_EQ(frames_of("log.info", "Canvas/P" + std::to_string(millis[i]), "message", via), std::vector<std::int64_t>{expected})
                << millis[i] << " ms, then " << fps << " fps, " << via;
    }
}

INSTANTIATE_TEST_SUITE_P(FrameRates, DelayFrameTest, ::testing::Values(120, 60, 30),
                         [](const auto& info) { return std::to_string(info.param) + "fps"; });

// A wait past any frame count (or NaN) is never due; before, its frame count wrapped in
// the conversion to an integer and it came due at once.
TEST_F(SequenceTest, WaitsPastTheRangeOfFramesNeverComeDue) {
    const double inf = std::numeric_limits<double>::infinity();
    const double lengths[] = {1e30, 1e300, std::numeric_limits<double>::max(), inf, std::nan(""), std::ldexp(1.0, 63) / 60};
    std::vector<DelayProbe*> probes;
    for (std::size_t i = 0; i < std::size(lengths); ++i) {
        auto& p = add<DelayProbe>("Canvas/Huge" + std::to_string(i));
        p.exact = lengths[i];
        p.length = static_cast<float>(lengths[i]);  // float infinity or its largest finite value's kin
        probes.push_back(&p);
    }
    auto& minus_inf = add<DelayProbe>("Canvas/MinusInf");
    minus_inf.exact = -inf;
    minus_inf.length = -std::numeric_limits<float>::infinity();
    start();
    frames(1);
    for (auto* p : probes) p->Arm();
    minus_inf.Arm();
    frames(3);
    engine.set_step(1.0 / 60);  // re-keyed: still never
    run_for(3);
    for (std::size_t i = 0; i < probes.size(); ++i)
        EXPECT_TRUE(effects("log.info", "Canvas/Huge" + std::to_string(i)).empty()) << lengths[i];
    // A negative wait, even an infinite one, behaves as 0: the next frame.
    EXPECT_EQ(frames_of("log.info", "Canvas/MinusInf"), std::vector<std::int64_t>(6, 1));
    EXPECT_EQ(engine.scheduler().parked_runs(), 3 * probes.size());
    EXPECT_EQ(engine.scheduler().pending_calls(), 3 * probes.size());
    EXPECT_LT(engine.scheduler().latest_due_time(), 0);  // nothing that will ever come
}

// Runs started with the waits given, each logging its tag when it ends; one keeps a
// frame larger than any the scheduler pools.
class Waiter : public Component {
    TS_COMPONENT(Waiter)
public:
    void Start(std::string name, std::string tag, double first, double second = -1) {
        start_sequence(name, Two(std::move(tag), first, second));
    }
    void Big() { start_sequence("Big", BigSeq()); }

private:
    Sequence Two(std::string tag, double first, double second) {
        co_await wait_seconds(first);
        if (second >= 0) co_await wait_seconds(second);
        if (tag == "fault") led->play("x");  // not set: a scene fault
        log_info(tag);
    }
    Sequence BigSeq() {
        std::array<char, 5000> page{};
        page.fill('x');
        co_await wait_seconds(0.1);
        page[4999] = 0;
        log_info(std::string(page.data() + 4990));
        led->play("x");
    }

public:
    Ref<AnimationPlayer> led;
};
void Waiter::bind(Binder<Waiter>& b) { TS_FIELD(b, led); }
TS_REGISTER_COMPONENT(Waiter)

class WaiterTest : public testing::SceneTest {
protected:
    void frame_at(std::int64_t f) {
        while (engine.frame() < f) engine.step();
    }
    std::vector<std::string> tags_at(std::int64_t frame) {
        std::vector<std::string> out;
        for (const auto& e : effects("log.info"))
            if (e.frame == frame) out.push_back(e.text("message"));
        return out;
    }
};

// Runs due in one frame go in due order, then start order, whichever order they were
// parked in and whichever level of the wheel they waited in.
TEST_F(WaiterTest, RunsDueInOneFrameGoInDueOrderThenStartOrder) {
    auto& w = add<Waiter>("Canvas/W");
    start();
    frame_at(0);
    w.Start("X", "X", 0.25, 0.25);  // due at 0.5, parked there after Y
    w.Start("Y", "Y", 0.5);
    w.Start("L", "L", 40);  // in a higher level, moved down on the way
    w.Start("N", "N", 20, 20);
    frame_at(59);
    w.Start("Z", "Z", 0.0005);  // due a little before 0.5, in the same frame
    frame_at(4799);
    w.Start("M", "M", 0.004);
    run_until(41);
    EXPECT_EQ(tags_at(60), (std::vector<std::string>{"Z", "X", "Y"}));
    EXPECT_EQ(tags_at(4800), (std::vector<std::string>{"M", "L", "N"}));
}

// Long waits sit in the wheel's higher levels and come down in time for their frame,
// also when armed just before a level-0 round ends.
TEST_F(WaiterTest, WaitsBeyondTheWheelLandOnTheirFrame) {
    const long long millis[] = {8500, 34100, 40000, 600000, 3LL * 3600 * 1000};
    std::vector<DelayProbe*> probes;
    for (long long ms : millis) {
        auto& p = add<DelayProbe>("Canvas/P" + std::to_string(ms));
        p.length = static_cast<float>(static_cast<double>(ms) / 1000.0);
        p.exact = static_cast<double>(ms) / 1000.0;
        probes.push_back(&p);
    }
    start();
    const std::int64_t armed[] = {1, 1020, 4090};
    for (std::int64_t f : armed) {
        frame_at(f);
        for (auto* p : probes) p->Arm();
    }
    run_until(3 * 3600 + 60);
    for (std::size_t i = 0; i < probes.size(); ++i) {
        std::vector<std::int64_t> expected;
        for (std::int64_t f : armed) expected.push_back(f + (millis[i] * 120 + 999) / 1000);
        for (const char* via : {"wait float", "wait double", "call float", "call double"})
            EXPECT_EQ(frames_of("log.info", "Canvas/P" + std::to_string(millis[i]), "message", via), expected) << millis[i] << " ms, " << via;
    }
    EXPECT_EQ(engine.scheduler().parked_runs(), 0u);
    EXPECT_EQ(engine.scheduler().pending_calls(), 0u);
}

TEST_F(SequenceTest, RunsOfAnEarlierEpochStayEndedWhenTheOwnerStartsAgain) {
    start();
    call(*blinker, "Loop");
    run_until(0.2);
    obj("Canvas/Gadget").hide();
    run_until(0.3);
    obj("Canvas/Gadget").show();
    call(*blinker, "Loop");
    run_until(3);
    EXPECT_EQ(state_times("L0"), (std::vector<double>{0.0, 0.3}));
    EXPECT_EQ(state_times("L1"), std::vector<double>{0.8});
    EXPECT_EQ(state_times("L2"), std::vector<double>{1.3});
    EXPECT_EQ(engine.scheduler().parked_runs(), 0u);
}

// The scheduler keeps a row per tracked slot: a component that takes the slot of a
// destroyed one does not revive the destroyed one's runs.
TEST_F(WaiterTest, ADestroyedOwnersRunsStayEndedWhenItsSlotIsTakenAgain) {
    auto& first = add<Waiter>("Canvas/First");
    start();
    frame_at(0);
    const WeakHandle gone = first.handle();
    first.Start("Old", "old", 1.0);
    engine.destroy(obj("Canvas/First"));
    engine.step();
    Waiter* heir = nullptr;
    for (int i = 0; i < 64 && !heir; ++i) {
        auto& o = engine.create_object("Heir" + std::to_string(i));
        auto& w = o.add_component<Waiter>();
        if (w.handle().slot == gone.slot) heir = &w;
    }
    if (!heir) GTEST_SKIP() << "no component took the destroyed one's slot";
    heir->Start("New", "new", 0.5);
    EXPECT_EQ(engine.scheduler().entries_of_gone_owners(), 1u);
    run_until(2);
    ASSERT_EQ(log_lines("info").size(), 1u);
    EXPECT_NE(log_lines("info")[0].find("new"), std::string::npos);
    EXPECT_EQ(engine.scheduler().parked_runs(), 0u);
}

// The latest due time looks in every level of the wheel, calls included, and skips the
// waits of owners that left the hierarchy or went; a step change keeps it.
TEST_F(WaiterTest, LatestDueTimeIsTheLastWaitThatCanStillComeDue) {
    auto& a = add<Waiter>("Canvas/A");
    auto& b = add<Waiter>("Canvas/B");
    auto& c = add<DelayProbe>("Canvas/C");
    c.length = 600;
    c.exact = 600;
    start();
    frame_at(3);
    const double t = engine.time();
    auto latest = [&] { return engine.scheduler().latest_due_time(); };
    a.Start("A1", "a1", 0.5);
    a.Start("A2", "a2", 3 * 3600);
    b.Start("B1", "b1", 40);
    b.Start("B2", "b2", 0.25, 0.25);
    EXPECT_EQ(latest(), t + 3 * 3600);
    obj("Canvas/A").hide();
    EXPECT_EQ(latest(), t + 40);
    c.Arm();
    EXPECT_EQ(latest(), t + 600);
    engine.set_step(1.0 / 60);
    EXPECT_EQ(latest(), t + 600);
    engine.destroy(obj("Canvas/C"));
    engine.step();
    EXPECT_EQ(latest(), t + 40);
    run_until(t + 41);
    EXPECT_LT(latest(), 0);
    std::vector<std::string> ended;
    for (const auto& e : effects("log.info")) ended.push_back(e.text("message"));
    EXPECT_EQ(ended, (std::vector<std::string>{"b2", "b1"}));
}

// Faults name the run as it was started, a long name as well as a short one.
TEST_F(WaiterTest, AFrameLargerThanThePoolsClassesKeepsItsLocalsAndFaultsNameTheirRun) {
    auto& w = add<Waiter>("Canvas/W");
    start();
    w.Big();
    w.Start("AVeryLongSequenceNameIndeed", "fault", 0.05);
    run_until(1);
    EXPECT_TRUE(has(0.1, "log.info", "Canvas/W", "message", "xxxxxxxxx"));
    EXPECT_EQ(log_lines("error"), (std::vector<std::string>{
                                      "scene fault in Waiter.AVeryLongSequenceNameIndeed on Canvas/W: field led is not set",
                                      "scene fault in Waiter.Big on Canvas/W: field led is not set",
                                  }));
    EXPECT_EQ(engine.scheduler().parked_runs(), 0u);
}

}  // namespace
}  // namespace ts
