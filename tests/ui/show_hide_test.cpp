// Show/hide groups, toggles, button utilities and the auto-hide.
#include "platform/button.h"
#include "platform/image.h"
#include "support/scene_fixture.h"
#include "ui/AwakeUI.h"
#include "ui/ButtonAnimManager.h"
#include "ui/ButtonOnclick.h"
#include "ui/ButtonShowHideManager.h"
#include "ui/HideAndShowUI.h"
#include "ui/HideList.h"
#include "ui/HideObject.h"
#include "ui/HideObjectList.h"
#include "ui/ImageSwapper.h"
#include "ui/ShowAndHideUIList.h"
#include "ui/ShowUIList.h"
#include "ui/UIShowAndHideGroup.h"
#include "ui/UIShowAndHideList.h"
#include "ui_support.h"

namespace {

using widgets_test::set_list;
using widgets_test::wire;

// Gives the tests short names: `o` and the two counters take a name below `Canvas`, so `S1` stands
// for `Canvas/S1`. Tests set a component's fields, call `start()`, invoke its operations by name,
// then compare the lines left on the trace. Order matters in those comparisons as much as content,
// because most of these components differ only in the order of their shows and hides.
class ShowHideTest : public ts::testing::SceneTest {
protected:
    // A pointer rather than a reference, since `set_list` and `reset` take pointers and a null
    // pointer stands for an empty entry.
    ts::Object* o(const char* name) { return &obj(std::string("Canvas/") + name); }
    std::size_t shows(const char* name) { return effects("show", std::string("Canvas/") + name).size(); }
    std::size_t hides(const char* name) { return effects("hide", std::string("Canvas/") + name).size(); }
};

// Nested-pass groups.

template <class G>
class NestedPassTest : public ShowHideTest {};
using NestedGroups = ::testing::Types<ShowAndHideUIList, UIShowAndHideGroup>;
// Each test below runs once per listed type, so both must offer `List_Show`, `List_Hide` and
// `ListImpact` and give identical traces. The base class depends on the type parameter, which is
// why inherited members need `this->`.
TYPED_TEST_SUITE(NestedPassTest, NestedGroups);

// The show list is the outer pass and the hide list the inner one, each pair giving a show and
// then a hide. Two shows by three hides make 6 pairs, hence 12 trace lines.
TYPED_TEST(NestedPassTest, ShowsEachShowEntryOncePerHideEntryAndNothingWhenEitherListIsEmpty) {
    auto& group = this->template add<TypeParam>("Canvas/Group");
    set_list(group.List_Show, {this->o("S1"), this->o("S2")});
    set_list(group.List_Hide, {this->o("H1"), this->o("H2"), this->o("H3")});
    auto& empty_hide = this->template add<TypeParam>("Canvas/EmptyHide");
    set_list(empty_hide.List_Show, {this->o("E1"), this->o("E2"), this->o("E3")});
    // Set but empty, which is not the same as never set: three shows by zero hides make no pairs,
    // so nothing is shown and no fault is raised.
    set_list(empty_hide.List_Hide, {});
    this->start();

    // Called before the full group so that the trace is still blank; afterwards it would hold that
    // group's 12 lines.
    this->call(empty_hide, "ListImpact");
    EXPECT_TRUE(this->lines({"show", "hide"}).empty());

    this->call(group, "ListImpact");
    EXPECT_EQ(this->lines({"show", "hide"}),
              (std::vector<std::string>{"0.000 show Canvas/S1", "0.000 hide Canvas/H1", "0.000 show Canvas/S1",
                                        "0.000 hide Canvas/H2", "0.000 show Canvas/S1", "0.000 hide Canvas/H3",
                                        "0.000 show Canvas/S2", "0.000 hide Canvas/H1", "0.000 show Canvas/S2",
                                        "0.000 hide Canvas/H2", "0.000 show Canvas/S2", "0.000 hide Canvas/H3"}));
}

// `List_Hide` is left unset on purpose. The call reports failure, and the fault comes before the
// first show, so `S1` stays untouched.
TYPED_TEST(NestedPassTest, AMissingListIsASceneFault) {
    auto& group = this->template add<TypeParam>("Canvas/Group");
    set_list(group.List_Show, {this->o("S1")});
    this->start();
    EXPECT_FALSE(this->call(group, "ListImpact"));
    EXPECT_EQ(this->shows("S1"), 0u);
    // Must be an ASSERT: the next line reads element 0 of the error log.
    ASSERT_EQ(this->errors(), 1u);
    EXPECT_NE(this->log_lines("error")[0].find("list List_Hide is not set"), std::string::npos);
}

// UIShowAndHideList.

TEST_F(ShowHideTest, ShowAndHideListShowsThenHidesSkippingEmptyEntries) {
    // Two separate passes here, all shows and then all hides, so `Both`, which is in each list,
    // ends hidden. Null entries are passed over without an error, unlike in `ShowUIList` below.
    auto& list = add<UIShowAndHideList>("Canvas/List");
    set_list(list.List_Show, {o("A"), nullptr, o("Both")});
    set_list(list.List_Hide, {o("Both"), nullptr, o("B")});
    start();
    EXPECT_TRUE(call(list, "ListImpact"));
    EXPECT_EQ(lines({"show", "hide"}), (std::vector<std::string>{"0.000 show Canvas/A", "0.000 show Canvas/Both",
                                                                 "0.000 hide Canvas/Both", "0.000 hide Canvas/B"}));
    EXPECT_FALSE(find("Canvas/Both")->shown());
    EXPECT_EQ(errors(), 0u);
}

TEST_F(ShowHideTest, ShowAndHideListWithAMissingListWarnsAndTouchesNothing) {
    auto& list = add<UIShowAndHideList>("Canvas/List");
    set_list(list.List_Show, {o("A")});
    start();
    call(list, "ListImpact");
    // The whole message is compared, so any change to the component's wording has to be made here
    // too.
    EXPECT_EQ(log_lines("warn"), std::vector<std::string>{"หนึ่งในรายการเป็น null ใน FyrotShowAndHideList"});
    EXPECT_TRUE(lines({"show", "hide"}).empty());
}

// Plain lists.

TEST_F(ShowHideTest, PlainListsChangeEntriesInOrderAndStopAtAnEmptyEntry) {
    auto& hide = add<HideList>("Canvas/Hide");
    set_list(hide.List_Hide, {o("A"), o("B")});
    auto& show = add<ShowUIList>("Canvas/Show");
    // `C` is shown, the null at index 1 raises the fault, and `D` is never reached. The fault ends
    // only that call: the two calls on `self` still take effect.
    set_list(show.List_Show, {o("C"), nullptr, o("D")});
    auto& self = add<HideAndShowUI>("Canvas/Self");
    start();
    call(hide, "Hide_Impact");
    call(show, "Show_Impact");
    // No target is set: the component hides and shows the object it sits on, and `ShowUI` still
    // works while that object is hidden.
    call(self, "HideUI");
    call(self, "ShowUI");
    EXPECT_EQ(lines({"show", "hide"}), (std::vector<std::string>{"0.000 hide Canvas/A", "0.000 hide Canvas/B",
                                                                 "0.000 show Canvas/C", "0.000 hide Canvas/Self",
                                                                 "0.000 show Canvas/Self"}));
    ASSERT_EQ(errors(), 1u);
    EXPECT_NE(log_lines("error")[0].find("List_Show[1] is not set"), std::string::npos) << log_lines("error")[0];
}

template <class H>
class HideChildrenTest : public ShowHideTest {};
using HideChildren = ::testing::Types<HideObject, HideObjectList>;
TYPED_TEST_SUITE(HideChildrenTest, HideChildren);

TYPED_TEST(HideChildrenTest, HidesOnlyTheDirectChildren) {
    auto& h = this->template add<TypeParam>("Canvas/Hider");
    auto& unset = this->template add<TypeParam>("Canvas/Unset");
    // Naming the deep path also provides `Panel` and `One` above it.
    this->obj("Canvas/Panel/One/Deep");
    this->obj("Canvas/Panel/Two");
    h.targetSceneObject.reset(this->o("Panel"));
    this->start();
    // With no target the call does nothing and logs no error.
    this->call(unset, "Hide_Impact");
    this->call(h, "Hide_Impact");
    EXPECT_EQ(this->lines({"show", "hide"}),
              (std::vector<std::string>{"0.000 hide Canvas/Panel/One", "0.000 hide Canvas/Panel/Two"}));
    EXPECT_TRUE(this->find("Canvas/Panel")->shown());
    // `shown()` tells an object's own state: `Deep` still counts as shown although its parent
    // `One` is now hidden.
    EXPECT_TRUE(this->find("Canvas/Panel/One/Deep")->shown());
    EXPECT_EQ(this->errors(), 0u);
}

// Toggles.

TEST_F(ShowHideTest, ShowHideToggleAlternatesFromTheFirstGroup) {
    auto& t = add<ButtonShowHideManager>("Canvas/Toggle");
    set_list(t.SceneObject1, {o("One")});
    set_list(t.SceneObject2, {o("Two")});
    start();
    for (int i = 0; i < 3; ++i) call(t, "OnButtonClick");
    EXPECT_EQ(lines({"show", "hide"}),
              (std::vector<std::string>{"0.000 show Canvas/One", "0.000 hide Canvas/Two", "0.000 show Canvas/Two",
                                        "0.000 hide Canvas/One", "0.000 show Canvas/One", "0.000 hide Canvas/Two"}));
    // The flag starts true and flips at each click, so three clicks leave it false.
    EXPECT_FALSE(t.isFirstAnimation);
}

// Each click plays the state, starts its sound, then stops the other sound. The stop is traced
// even for `S1`, which had not played yet.
TEST_F(ShowHideTest, AnimToggleAlternatesStatesAndSoundsAndPlayAnimationPlaysOnly) {
    auto& t = add<ButtonAnimManager>("Canvas/Toggle");
    auto& player = add<ts::AnimationPlayer>("Canvas/Player");
    auto& s1 = add<ts::SoundSource>("Canvas/S1");
    auto& s2 = add<ts::SoundSource>("Canvas/S2");
    s1.clip.reset(&clip("one"));
    s2.clip.reset(&clip("two"));
    t.animator.reset(&player);
    t.animation1 = "Open";
    t.animation2 = "Close";
    t.Sound1.reset(&s1);
    t.Sound2.reset(&s2);
    t.isFirstAnimation = false;  // as a scene may set it: the first click plays the second state
    start();
    call(t, "OnButtonClick");
    call(t, "OnButtonClick");
    call(t, "PlayAnimation", "Spin");
    EXPECT_EQ(lines({"anim", "sound.play", "sound.stop"}),
              (std::vector<std::string>{"0.000 anim Canvas/Player state=Close", "0.000 sound.play Canvas/S2 clip=two",
                                        "0.000 sound.stop Canvas/S1 clip=one", "0.000 anim Canvas/Player state=Open",
                                        "0.000 sound.play Canvas/S1 clip=one", "0.000 sound.stop Canvas/S2 clip=two",
                                        "0.000 anim Canvas/Player state=Spin"}));
    // Two clicks flip the flag from false to true and back; `PlayAnimation` neither flips it nor
    // touches the sounds.
    EXPECT_FALSE(t.isFirstAnimation);
}

// Button utilities.

TEST_F(ShowHideTest, TriggerRunsTheTargetsClickListEvenWhenDisabled) {
    auto& target = add<ts::Button>("Canvas/Target");
    auto& out = add<ts::AnimationPlayer>("Canvas/Out");
    // Makes the click list visible: each run of it leaves one `Clicked` line.
    wire(target.onClick, out, "Clicked");
    target.enabled = false;
    target.interactable = false;
    auto& trigger = add<ButtonOnclick>("Canvas/Trigger");
    auto& unset = add<ButtonOnclick>("Canvas/Unset");
    trigger.targetButton.reset(&target);
    start();
    // An unset target is ignored; the error count at the end covers this call.
    call(unset, "TriggerButtonOnClick");
    call(trigger, "TriggerButtonOnClick");
    // One entry means that the list ran exactly once, from the set trigger only.
    EXPECT_EQ(times("anim", "Canvas/Out", "state", "Clicked"), std::vector<double>{0.0});
    EXPECT_EQ(errors(), 0u);
}

TEST_F(ShowHideTest, ImageSwapperPutsItsSpriteOnTheButtonAtEveryClick) {
    auto& star = asset<ts::Sprite>("star");
    // The swapped sprite lands on this image, which shares the button's object.
    add<ts::Image>("Canvas/Button");
    auto& button = add<ts::Button>("Canvas/Button");
    auto& out = add<ts::AnimationPlayer>("Canvas/Out");
    // Wired before the start, so it precedes the swappers' own listeners and `Wired` comes before
    // the sprite in every click.
    wire(button.onClick, out, "Wired");
    add<ts::Image>("Canvas/Swapper").sprite.reset(&star);
    add<ImageSwapper>("Canvas/Swapper").myButton.reset(&button);
    // An image without a sprite: its swapper is wired to the same button yet adds no sprite line
    // to the trace.
    add<ts::Image>("Canvas/Blank");
    add<ImageSwapper>("Canvas/Blank").myButton.reset(&button);
    start();
    frames(1);  // the swappers wire themselves when they start
    click("Canvas/Button");
    click("Canvas/Button");
    EXPECT_EQ(lines({"anim", "sprite"}),
              (std::vector<std::string>{"0.000 anim Canvas/Out state=Wired", "0.000 sprite Canvas/Button sprite=star",
                                        "0.000 anim Canvas/Out state=Wired", "0.000 sprite Canvas/Button sprite=star"}));
}

// Auto-hide.

TEST_F(ShowHideTest, AwakeUIHidesFourSecondsAfterItsCreation) {
    add<AwakeUI>("Canvas/Early").UI.reset(o("EarlyUI"));
    add<AwakeUI>("Canvas/Late").UI.reset(o("LateUI"));
    // Hidden before the start, so its component is not created until the object is first shown.
    // The four seconds then run from 2.5, giving 6.5.
    hidden("Canvas/Late");
    add<AwakeUI>("Canvas/Cut").UI.reset(o("CutUI"));
    start();
    run_until(2.5);
    find("Canvas/Late")->show();  // created now
    run_until(3.0);
    // Hides the object holding the component, not `CutUI`, one second before the wait ends; the
    // pending hide is dropped with it.
    find("Canvas/Cut")->hide();
    // Well past both 6.5 and 7.0, so a wait restarted or merely delayed by the hide at 3.0 would
    // show up too.
    run_until(10);
    EXPECT_EQ(times("hide", "Canvas/EarlyUI"), std::vector<double>{4.0});
    EXPECT_EQ(times("hide", "Canvas/LateUI"), std::vector<double>{6.5});
    EXPECT_TRUE(times("hide", "Canvas/CutUI").empty());
}

}  // namespace
