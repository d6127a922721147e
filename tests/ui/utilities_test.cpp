// Random choice, transform reset, the scale slider and the sorting order.
#include <deque>

#include "platform/slider.h"
#include "platform/sound_source.h"
#include "platform/sprite_renderer.h"
#include "support/scene_fixture.h"
#include "ui/RandomList.h"
#include "ui/RandomSoundPlayer.h"
#include "ui/ResetChildren.h"
#include "ui/ScaleSliderBar.h"
#include "ui/SetOrderInLayer.h"
#include "ui_support.h"

namespace {

using widgets_test::set_list;

// Hands out the integers a test scripts and remembers each bound it was asked for.
class ScriptedRandom : public ts::Random {
public:
    // The answers are moved in, but the list of bounds is only referenced, so it must outlive this
    // object.
    ScriptedRandom(std::deque<int> answers, std::vector<int>& asked) : answers_(std::move(answers)), asked_(asked) {}
    // Records the bound before handing out the next answer. The answer is not checked against n,
    // and each call uses one up, so a script needs at least as many answers as the test makes
    // draws.
    int range(int n) override {
        asked_.push_back(n);
        const int a = answers_.front();
        answers_.pop_front();
        return a;
    }

private:
    std::deque<int> answers_;
    std::vector<int>& asked_;
};

class UtilityTest : public ts::testing::SceneTest {
protected:
    // Hands the engine a new source while the bounds stay in the fixture, where a test can read
    // them after the engine has taken ownership. A second call would add to the same bounds, as
    // nothing clears them.
    void script(std::deque<int> answers) { engine.set_random(std::make_unique<ScriptedRandom>(std::move(answers), asked)); }
    std::vector<int> asked;
};

TEST_F(UtilityTest, RandomListHidesTheShownEntriesAndShowsTheDrawnOne) {
    auto& list = add<RandomList>("Canvas/List");
    set_list(list.ListRandom, {&obj("Canvas/A"), &hidden("Canvas/B"), &obj("Canvas/C")});
    auto& single = add<RandomList>("Canvas/Single");
    set_list(single.ListRandom, {&hidden("Canvas/Only")});
    start();
    // The first draw picks index 2 of three, Canvas/C; the second picks index 0, the only entry of
    // the other list.
    script({2, 0});
    call(list, "RandomImpact");
    // B starts hidden and so gives no hide line. C is hidden with the other shown entries and then
    // shown again, so the order of the lines matters.
    EXPECT_EQ(lines({"show", "hide"}), (std::vector<std::string>{"0.000 hide Canvas/A", "0.000 hide Canvas/C",
                                                                 "0.000 show Canvas/C"}));
    call(single, "RandomImpact");
    EXPECT_TRUE(find("Canvas/Only")->shown());
    // A list of one entry still draws, with bound 1.
    EXPECT_EQ(asked, (std::vector<int>{3, 1}));
}

TEST_F(UtilityTest, RandomSoundPlaysTheDrawnSourceWithoutStoppingOthers) {
    auto& player = add<RandomSoundPlayer>("Canvas/Player");
    auto& a = add<ts::SoundSource>("Canvas/A");
    auto& b = add<ts::SoundSource>("Canvas/B");
    a.clip.reset(&clip("a", 5));
    b.clip.reset(&clip("b", 5));
    set_list(player.SoundOn, {&a, &b});
    start();
    script({0, 1});
    call(player, "PlayRandomSound");
    call(player, "PlayRandomSound");
    // The whole list is compared, so a stop of A when B starts would show up as an extra sound
    // line.
    EXPECT_EQ(lines({"sound."}), (std::vector<std::string>{"0.000 sound.play Canvas/A clip=a", "0.000 sound.play Canvas/B clip=b"}));
    EXPECT_EQ(asked, (std::vector<int>{2, 2}));
}

TEST_F(UtilityTest, EmptyCandidateListsDrawNothingAndChangeNothing) {
    auto& list = add<RandomList>("Canvas/List");
    set_list(list.ListRandom, {});
    // ListRandom is left unassigned here, unlike the list above that is set to empty.
    auto& absent = add<RandomList>("Canvas/Absent");
    auto& player = add<RandomSoundPlayer>("Canvas/Player");
    set_list(player.SoundOn, {});
    start();
    // No answers are scripted because no draw may happen; the empty list of bounds below confirms
    // it.
    script({});
    EXPECT_TRUE(call(list, "RandomImpact"));
    EXPECT_TRUE(call(absent, "RandomImpact"));
    EXPECT_TRUE(call(player, "PlayRandomSound"));
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(effects().empty());
}

TEST_F(UtilityTest, ResetChildrenRestoresWhatItCapturedAtStart) {
    ts::Object& root = obj("Canvas/Root");
    root.set_transform_initially({10, 0, 0}, {}, {2, 2, 1});
    auto& reset = root.add_component<ResetChildren>();
    ts::Object& a = obj("Canvas/Root/A");
    a.set_transform_initially({1, 2, 0}, ts::Quat::from_euler_z(30), {1, 1, 1});
    ts::Object& b = obj("Canvas/Root/B");
    ts::Object& gone = obj("Canvas/Root/Gone");
    // The expected pose is read before anything moves. With the root at x 10 and scale 2, A at
    // local (1, 2, 0) lies at world (12, 4, 0).
    const ts::Vec3 a_world = a.world_position();
    const ts::Quat a_rot = a.world_rotation();
    const ts::Vec3 b_world = b.world_position();
    start();
    frames(1);  // captured when it starts
    // Created after the capture, so the reset has nothing stored for it.
    obj("Canvas/Root/Late");

    a.set_local_position({5, 5, 0});
    a.set_local_rotation(ts::Quat::from_euler_z(90));
    a.set_local_scale({3, 3, 3});
    b.set_local_scale({0.5f, 0.5f, 1});
    engine.destroy(gone);
    // With the root at x 20, A has to get local (-4, 2, 0) to be back at world (12, 4, 0);
    // restoring its old local position would put it at x 22.
    root.set_local_position({20, 0, 0});  // positions come back in world space, not relative to the root
    frames(1);
    // Drops the effects of the moves above, so the counts below belong to the reset alone.
    recorder.clear();

    EXPECT_TRUE(call(reset, "ResetAllChildren"));
    auto near = [](ts::Vec3 p, ts::Vec3 q) { return std::abs(p.x - q.x) < 1e-4 && std::abs(p.y - q.y) < 1e-4 && std::abs(p.z - q.z) < 1e-4; };
    EXPECT_TRUE(near(a.world_position(), a_world));
    EXPECT_TRUE(near(b.world_position(), b_world));
    // Comparing z and w is enough for a turn about the z axis: 30 degrees gives about 0.259 and
    // 0.966, while the 90 degrees set above would give 0.707 for both.
    EXPECT_NEAR(a.world_rotation().z, a_rot.z, 1e-5);
    EXPECT_NEAR(a.world_rotation().w, a_rot.w, 1e-5);
    EXPECT_EQ(a.local_scale(), (ts::Vec3{1, 1, 1}));
    EXPECT_EQ(b.local_scale(), (ts::Vec3{1, 1, 1}));
    // Position, rotation, scale for A and B; nothing for the destroyed or the late child.
    EXPECT_EQ(effects("transform", "Canvas/Root/A").size(), 2u);
    EXPECT_EQ(effects("scale", "Canvas/Root/A").size(), 1u);
    EXPECT_TRUE(effects("scale", "Canvas/Root/Late").empty());
    // The destroyed child is passed over silently, with neither an error nor a warning.
    EXPECT_EQ(errors() + log_lines("warn").size(), 0u);
}

TEST_F(UtilityTest, ScaleSliderScalesItsObjectEveryFrameWithZeroDepth) {
    auto& slider = add<ts::Slider>("Canvas/Slider");
    slider.value = 0.5f;
    add<ScaleSliderBar>("Canvas/Scaled").ScaleSlider.reset(&slider);
    start();
    frames(3);
    EXPECT_EQ(find("Canvas/Scaled")->local_scale(), (ts::Vec3{0.5f, 0.5f, 0}));
    // One scale effect per frame, although the slider's value did not change between them.
    EXPECT_EQ(effects("scale", "Canvas/Scaled").size(), 3u);
    slider.set_value(0.8f);
    frames(1);
    EXPECT_EQ(find("Canvas/Scaled")->local_scale(), (ts::Vec3{0.8f, 0.8f, 0}));
    find("Canvas/Scaled")->hide();
    frames(2);
    // Three frames at 0.5 and one at 0.8 make four; the two hidden frames add none.
    EXPECT_EQ(effects("scale", "Canvas/Scaled").size(), 4u);  // only while active
}

TEST_F(UtilityTest, SetOrderSortsARendererAndWarnsInThaiWithoutOne) {
    auto& with = add<SetOrderInLayer>("Canvas/With");
    auto& renderer = add<ts::SpriteRenderer>("Canvas/Sprite");
    with.targetObject.reset(&renderer.object());
    with.orderInLayer = 7;
    auto& without = add<SetOrderInLayer>("Canvas/Without");
    without.targetObject.reset(&obj("Canvas/Plain"));
    // Its targetObject stays unset, and calling it must have no effect.
    auto& none = add<SetOrderInLayer>("Canvas/None");
    start();
    call(none, "SetOrder");
    EXPECT_TRUE(effects().empty());
    call(with, "SetOrder");
    EXPECT_EQ(lines({"sort"}), std::vector<std::string>{"0.000 sort Canvas/Sprite order=7"});
    call(without, "SetOrder");
    // The Thai text says that the selected object has no SpriteRenderer.
    EXPECT_EQ(log_lines("warn"), std::vector<std::string>{"วัตถุที่เลือกไม่มี SpriteRenderer"});
    // The sort from the first object is still the only effect, so the warning came without a
    // change of order.
    EXPECT_EQ(lines().size(), 1u);
}

}  // namespace
