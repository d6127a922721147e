// Long-press widgets: the hold measured on the wall clock, checked on game time.
#include "platform/button.h"
#include "platform/image.h"
#include "support/scene_fixture.h"
#include "ui/LongPressButton.h"
#include "ui/LongPressButtonAndPutButton.h"
#include "ui_support.h"

namespace {

using widgets_test::wire;

constexpr double kWallStart = 1'700'000'000.0;

template <class W>
class LongPressTest : public ts::testing::SceneTest {
protected:
    static constexpr bool kTaps = std::is_same_v<W, LongPressButtonAndPutButton>;

    LongPressTest() {
        auto clock = std::make_unique<ts::ManualClock>(kWallStart);
        wall = clock.get();
        engine.set_wall_clock(std::move(clock));
        add<ts::Image>("Canvas/Press");
        button = &add<ts::Button>("Canvas/Press");
        widget = &add<W>("Canvas/Press");
        out = &add<ts::AnimationPlayer>("Canvas/Out");
        wire(widget->onLongPress, *out, "Long");
        if constexpr (kTaps) wire(widget->onClick, *out, "Tap");
        wire(button->onClick, *out, "ButtonClick");
        start();
        frames(1);
    }

    // Runs frames up to game time `t` with the wall clock keeping pace with game time.
    void hold_until(double t) {
        for (;;) {
            const double next = engine.scheduler().time_of(engine.frame() + 1);
            if (next > t + 1e-9) break;
            wall->set(kWallStart + next);
            engine.step();
        }
    }
    void down() { engine.pointer_down(*find("Canvas/Press")); }
    void up() { engine.pointer_up(*find("Canvas/Press")); }
    std::vector<double> fired(const char* state) { return times("anim", "Canvas/Out", "state", state); }

    ts::ManualClock* wall = nullptr;
    ts::Button* button = nullptr;
    W* widget = nullptr;
    ts::AnimationPlayer* out = nullptr;
};

using Widgets = ::testing::Types<LongPressButton, LongPressButtonAndPutButton>;
TYPED_TEST_SUITE(LongPressTest, Widgets);

TYPED_TEST(LongPressTest, HoldFiresOnceWhileDownAndTheReleaseClickIsSwallowed) {
    this->down();
    this->hold_until(2.0);
    auto longs = this->fired("Long");
    ASSERT_EQ(longs.size(), 1u);
    EXPECT_GE(longs[0], 0.5 - 1e-3);
    EXPECT_LE(longs[0], 0.6 + 1e-3);
    this->up();
    EXPECT_TRUE(this->fired("Tap").empty());
    // The button's own click list is not the widget's to touch.
    EXPECT_EQ(this->fired("ButtonClick"), std::vector<double>{2.0});
}

TYPED_TEST(LongPressTest, HoldIsMeasuredOnTheWallClockNotOnGameTime) {
    this->down();
    this->run_until(2.0);  // two seconds of game time, no wall time
    this->wall->advance(0.49);
    this->run_until(3.0);
    EXPECT_TRUE(this->fired("Long").empty());
    this->wall->set(kWallStart + 0.5);  // exactly the hold duration
    this->run_until(3.2);
    EXPECT_EQ(this->fired("Long"), std::vector<double>{3.1});  // the next 0.1 s check
}

TYPED_TEST(LongPressTest, ShortTapFiresNoLongPress) {
    this->down();
    this->hold_until(0.3);
    this->up();
    this->hold_until(2.0);
    EXPECT_TRUE(this->fired("Long").empty());
    EXPECT_EQ(this->fired("Tap"), this->kTaps ? std::vector<double>{0.3} : std::vector<double>{});
}

// Sliding the finger off a held control releases that control: nothing of the hold
// follows, and no tap either, since the release was not over it.
TYPED_TEST(LongPressTest, ReleasingElsewhereEndsTheHold) {
    this->template add<ts::Image>("Canvas/Beside");
    this->down();
    this->hold_until(0.2);
    this->engine.pointer_up(*this->find("Canvas/Beside"));
    this->hold_until(2.0);
    EXPECT_TRUE(this->effects("anim", "Canvas/Out").empty());
}

TYPED_TEST(LongPressTest, ZeroDurationFiresInsidePointerDown) {
    this->widget->holdDuration = 0;
    const auto frame = this->engine.frame();
    this->down();
    ASSERT_EQ(this->effects("anim", "Canvas/Out").size(), 1u);
    EXPECT_EQ(this->effects("anim", "Canvas/Out")[0].frame, frame);
    this->up();
    EXPECT_EQ(this->fired("Long").size(), 1u);
    EXPECT_TRUE(this->fired("Tap").empty());
}

TYPED_TEST(LongPressTest, NotInteractableUsesThePressUpAndInvokesNothing) {
    this->button->interactable = false;
    this->down();
    this->hold_until(1.0);
    this->up();
    this->down();
    this->hold_until(1.2);
    this->up();
    EXPECT_TRUE(this->effects("anim", "Canvas/Out").empty());
}

TYPED_TEST(LongPressTest, SecondPressWithinACheckIntervalRunsTwoTimers) {
    this->down();
    this->hold_until(0.3);
    this->up();
    this->hold_until(0.35);  // the first timer's next check is still to come
    this->down();
    this->hold_until(2.0);
    // LongPressButton's second timer finds the press used up; the other widget fires twice.
    EXPECT_EQ(this->fired("Long").size(), this->kTaps ? 2u : 1u);
}

TYPED_TEST(LongPressTest, HiddenBeforeReleaseKeepsTheLongPressUsedUpOnlyForLongPressButton) {
    this->down();
    this->hold_until(1.0);
    this->find("Canvas/Press")->hide();
    this->up();  // reaches nothing: the object is hidden
    this->hold_until(1.5);
    this->find("Canvas/Press")->show();
    this->down();
    this->hold_until(3.0);
    this->up();
    this->down();
    this->hold_until(5.0);
    this->up();
    auto longs = this->fired("Long");
    ASSERT_EQ(longs.size(), this->kTaps ? 3u : 2u);
    EXPECT_LT(longs.back(), 3.7);  // the press at 3 s works normally
    if (this->kTaps) {
        EXPECT_LT(longs[1], 2.2);  // the press at 1.5 s fired
    }
}

TYPED_TEST(LongPressTest, ObjectWithoutAButtonIsAContainedSceneFault) {
    this->template add<ts::Image>("Canvas/Bare");
    auto& bare = this->template add<TypeParam>("Canvas/Bare");
    wire(bare.onLongPress, *this->out, "BareLong");
    this->engine.pointer_down(*this->find("Canvas/Bare"));
    this->hold_until(1.0);
    this->engine.pointer_up(*this->find("Canvas/Bare"));
    EXPECT_TRUE(this->fired("BareLong").empty());
    const auto errors = this->log_lines("error");
    ASSERT_GE(errors.size(), 1u);
    EXPECT_NE(errors[0].find("object Canvas/Bare has no Button"), std::string::npos) << errors[0];
    // One fault, in the timer; the press was used up before it, so the click asks nothing.
    EXPECT_EQ(errors.size(), 1u);
    // A tap reaches the tap rule, which meets the missing button too.
    this->engine.click(*this->find("Canvas/Bare"));
    EXPECT_EQ(this->log_lines("error").size(), this->kTaps ? 2u : 1u);
    // The working widget is untouched.
    this->down();
    this->hold_until(2.0);
    EXPECT_EQ(this->fired("Long").size(), 1u);
}

}  // namespace
