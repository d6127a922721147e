// The Torvane gadget: its state machine and the timed light and sound sequences that
// its moves start, checked on the trace to the frame at 120 frames per second.
#include "torvane_rig.h"

namespace beetle_test {
namespace {

using Lines = std::vector<std::string>;

// Drives the controller by operation name instead of by touch, so a horn call reaches its code
// even while the horn button is disabled. Tests build up the state with one or more play calls,
// then compare the recorded effects and the controller's flags.
class TorvaneTest : public TorvaneRig {
protected:
    // Queues inputs at the given times (later than any frame run so far), then plays on to `until`.
    void play(std::vector<std::pair<double, const char*>> inputs, double until) {
        // Only the first play starts the scene; later ones carry on from the frame reached. A test
        // that clears references must therefore do so before its first play.
        if (!started_) start();
        started_ = true;
        for (const auto& [at, op] : inputs) call_at(at, *ctrl, op);
        // The frame at `until` is run too: a play up to 22 already shows the effects of an input
        // at 22.
        run_until(until);
    }
    // Summon at 0, catch at 1, transform at 2, and nothing more until `quiet_until`.
    void transformed(double quiet_until) {
        // Stops one frame short, so an input at `quiet_until` itself can still be queued. With 10,
        // the last frame run is 1199 and an input at 10 s lands on frame 1200.
        play({{0, "TorvanePellyx"}, {1, "MoveHenshin"}, {2, "MoveHenshin"}}, quiet_until - 1.0 / 120);
    }
    // GoogleTest builds a new fixture for each test, so every test begins with an unstarted scene.
    bool started_ = false;
};

// The transformation comes 1 s after the catch, while the catch's own 2 s wait is still running.
// Both sequences must keep their own time: belt at 0.5 + 2 = 2.5 s, wave at 1.5 + 8 = 9.5 s.
TEST_F(TorvaneTest, SummonCatchAndTransformationInsideTwoSeconds) {
    play({{0, "TorvanePellyx"}, {0.5, "MoveHenshin"}, {1.5, "MoveHenshin"}}, 12);
    // Starting just after zero leaves out the effects of frame 0, which have their own check
    // below.
    EXPECT_EQ(timeline(0.001, 12), (Lines{
                                       // catch
                                       "0.500 anim TorvaniPellixMain Torvane Pellix Set",
                                       "0.500 sound.play TorvaneActiveSound",
                                       "0.500 sound.play TorvaneCatchSound",
                                       // transformation, 1 s after the catch
                                       "1.500 anim TorvaniPellixMain Torvane Pellix Move To Belt",
                                       "1.500 sound.play TorvaneHenshin",
                                       "1.500 button.enabled TorvaneHenshinButton false",
                                       "1.500 button.enabled TorvaneHorn true",
                                       "1.500 show PunchButton",
                                       "1.500 show WormPanel",
                                       "1.500 image.catches TorvaneHorn true",
                                       "1.650 sound.play Set",
                                       "1.800 anim TorvaneLEDLeft Torvane Henshin Light",
                                       "2.100 anim TorvaneLEDCenter Torvane Henshin Light",
                                       // the catch sequence still lands 2 s after the catch
                                       "2.500 show TorvaneBelt",
                                       "2.500 sound.stop TorvaneFlyingSound",
                                       "2.500 hide TorvaneWingLightTop",
                                       "2.500 hide TorvaneWingLightUnder",
                                       "2.500 anim TorvaneTopWingAnim Torvane Close Wing Top",
                                       "2.500 anim TorvaneUnderWingAnim Torvane Close Wing Under",
                                       "9.500 anim HenshinWave Cast Off Wave",
                                       "9.500 anim TorvaneLEDLeft Pellix LED Active",
                                       "9.500 anim TorvaneLEDCenter Pellix LED Active",
                                   }));
    // A window from 0 to 0 holds frame 0 alone: the hub's start-up log line and what the summon
    // does at once.
    EXPECT_EQ(timeline(0, 0), (Lines{"0.000 log.info Canvas/Orva เจอ Bloom แล้ว",
                                     "0.000 button.enabled TorvaneHorn false",
                                     "0.000 anim TorvaniPellixMain Torvane Pellix Move",
                                     "0.000 sound.play TorvaneActiveSound", "0.000 sound.play TorvaneFlyingSound"}));
    // To the frame: 0.15 s is 18 frames, 0.3 s is 36, 2 s is 240, 8 s is 960.
    EXPECT_EQ(frame_of("sound.play", "Set"), 180 + 18);
    EXPECT_EQ(frame_of("anim", "TorvaneLEDLeft"), 180 + 36);
    // The centre light follows the left one by another 0.3 s, so it is 0.6 s or 72 frames after
    // the transformation: frame 252, 2.1 s.
    EXPECT_EQ(frame_of("anim", "TorvaneLEDCenter"), 180 + 72);
    // Counted from the catch at frame 60, not from the transformation at 180, because the catch
    // sequence opens the belt.
    EXPECT_EQ(frame_of("show", "TorvaneBelt"), 60 + 240);
    EXPECT_EQ(frame_of("anim", "HenshinWave"), 180 + 960);
    // The flags act as the gadget's state: the catch and the transformation each clear the flag of
    // the state they leave.
    EXPECT_TRUE(ctrl->IsHenshin && !ctrl->IsCatch && !ctrl->IsFly);
}

// The half cast-off falls on the frame where the transformation's 8 s wait ends (2 + 8 = 10). The
// expected order puts the input's effects before those of the resumed sequence.
TEST_F(TorvaneTest, HalfCastOffThenCastOffOneSecondLater) {
    transformed(10);
    play({{10, "HornActive"}, {11, "HornActive"}}, 30);
    // Two presses of the same horn give different results because the first one changes the flags.
    // Their sequences then overlap, so the list mixes times counted from 10 s with times counted
    // from 11 s.
    EXPECT_EQ(timeline(10), (Lines{
                              // half cast-off
                              "10.000 sound.play Set",
                              "10.000 sound.play TorvaneCastOffStart",
                              "10.000 show TorvaneLEDLeft",
                              "10.000 show TorvaneLEDCenter",
                              "10.000 anim TorvaneHornCloseAnim Torvane Half Horn",
                              "10.000 show LoopHeader",
                              // the transformation light lands 8 s after the transformation
                              "10.000 anim HenshinWave Cast Off Wave",
                              "10.000 anim TorvaneLEDLeft Pellix LED Active",
                              "10.000 anim TorvaneLEDCenter Pellix LED Active",
                              "10.250 show CastOffLightingHeader",
                              "10.250 show TorvaneCastOffLeftLight",
                              "10.250 show TorvaneCastOffRightLight",
                              "10.250 anim TorvaneCastOffLeftLight Torvane Cast Off Left Light",
                              "10.250 anim TorvaneCastOffRightLight Torvane Cast Off Right Light",
                              "10.300 anim TorvaneLEDLeft Torvane Henshin Light",
                              "10.600 anim TorvaneLEDCenter Torvane Henshin Light",
                              // cast off
                              "11.000 sound.play Set",
                              "11.000 anim TorvaneHornCloseAnim Torvane Half Horn To Open 1",
                              "11.000 anim TorvaneHornOpenAnim Torvane Horn Open 2",
                              "11.000 anim TorvaneHeadAnim Torvane Head Open",
                              "11.000 hide TorvaneLEDLeft",
                              "11.000 hide TorvaneLEDCenter",
                              "11.000 sound.stop TorvaneCastOffStart",
                              "11.000 sound.play TorvaneCastOff",
                              "11.000 hide LoopHeader",
                              "11.000 show ClockUpButton",
                              "11.000 anim TorvaneLED Torvane Cast Off LED",
                              "11.000 button.enabled TorvaneOne true",
                              "11.000 button.enabled TorvaneTwo true",
                              "11.000 button.enabled TorvaneThree true",
                              "11.000 show HyperButton",
                              // the half cast-off lights run on to their end
                              "12.250 hide TorvaneCastOffLeftLight",
                              "12.250 hide TorvaneCastOffRightLight",
                              "12.250 show TorvaneCastOffLight1",
                              "12.250 show TorvaneCastOffLight2",
                              "12.250 anim TorvaneCastOffHandLeftLight Torvane Cast Off Start Left Light 1",
                              "12.250 anim TorvaneCastOffHandRightLight Torvane Cast Off Start Right Light 2",
                              "12.800 anim CastOffWave Cast Off Wave",
                              "14.800 anim PelgrinFormWave Henshin Wave",
                              "14.850 hide TorvaneCastOffLight1",
                              "14.850 hide TorvaneCastOffLight2",
                              "14.850 show TorvaneCastOffLight3",
                              "16.000 sound.play TorvaneCastOffLoop",
                              "16.850 show TorvaneCastOffLight3",
                              "17.000 sound.play TorvaneCastOffLoop",
                              "17.850 show TorvaneCastOffLight3",
                              "19.350 hide TorvaneCastOffLight3",
                              "19.350 hide CastOffLightingHeader",
                          }));
    EXPECT_EQ(frame_of("show", "CastOffLightingHeader"), 1200 + 30);
    // 582 frames are 4.85 s, which gives 14.85 s. This light is counted from the half cast-off,
    // although the cast off has happened in between.
    EXPECT_EQ(frame_of("show", "TorvaneCastOffLight3"), 1200 + 582);
    // 1122 frames after the half cast-off is 19.35 s, the end of its light sequence.
    EXPECT_EQ(frame_of("hide", "TorvaneCastOffLight3", 15), 1200 + 1122);
    // The wave belongs to the cast off, so the base is frame 1320 (11 s); 216 frames are 1.8 s,
    // giving 12.8 s.
    EXPECT_EQ(frame_of("anim", "CastOffWave"), 1320 + 216);
    // Each horn press leads to a loop sound 6 s later: 10 + 6 = 16 s, checked here, and 11 + 6 =
    // 17 s in the list above.
    EXPECT_EQ(frame_of("sound.play", "TorvaneCastOffLoop"), 1200 + 720);
    EXPECT_TRUE(ctrl->IsCastOff && !ctrl->IsHalfCastOff && !ctrl->IsHenshin);
}

// One horn operation goes through five steps here: half cast-off, cast off, ready, finisher and
// put on. Ready needs all three numbers, and the finisher uses them up, so the press at 40 s finds
// none and puts the armour back on.
TEST_F(TorvaneTest, NumbersReadyFinisherAndPutOn) {
    transformed(10);
    play({{10, "HornActive"}, {11, "HornActive"}, {20, "One"}, {20.5, "Two"}, {21, "Three"}, {22, "HornActive"},
          {25, "HornActive"}, {40, "HornActive"}},
         41);
    // By 20 s the cast-off lights have ended (the last effect is at 19.35 s), so the list holds
    // only what the numbers and later horn presses cause.
    EXPECT_EQ(timeline(20), (Lines{
                              "20.000 sound.play TorvaneOneSound",
                              "20.000 anim TorvaneLED One LED",
                              "20.500 sound.play TorvaneTwoSound",
                              "20.500 anim TorvaneLED Two LED",
                              "21.000 sound.play TorvaneThreeSound",
                              "21.000 anim TorvaneLED Three LED",
                              // ready
                              "22.000 sound.play Set",
                              "22.000 anim TorvaneHornOpenAnim Torvane Horn Close 1",
                              "22.000 anim TorvaneHornCloseAnim Torvane Horn Close 2",
                              "22.000 anim TorvaneHeadAnim Torvane Head Close",
                              "22.000 anim TorvaneLED Set LED",
                              "22.000 hide CastOffLightingHeader",
                              "22.000 hide TorvanePelgrinKickLight1",
                              "22.000 hide TorvanePelgrinKickLight2",
                              "22.000 log.info Canvas/Torvane Ready Kick",
                              "23.500 sound.play TorvanePelgrinKickVoice",
                              // finisher
                              "25.000 sound.play Set",
                              "25.000 sound.play TorvanePelgrinKick",
                              "25.000 anim TorvaneHornCloseAnim Torvane Horn Open 1",
                              "25.000 anim TorvaneHornOpenAnim Torvane Horn Open 2",
                              "25.000 anim TorvaneHeadAnim Torvane Head Open",
                              "25.000 anim TorvaneLED Torvane Pelgrin Kick LED",
                              "25.000 log.info Canvas/Torvane Pelgrin Kick",
                              "25.200 show CastOffLightingHeader",
                              "25.200 show TorvanePelgrinKickLight1",
                              "25.200 show TorvanePelgrinKickLight2",
                              "25.200 anim TorvanePelgrinKickLight1 Torvane Pelgrin Kick Light",
                              "25.200 anim TorvanePelgrinKickLight2 Torvane Pelgrin Kick Light",
                              // the hub explodes one monster 7.3 s after the finisher
                              "32.300 show VormExplosion",
                              "32.300 particle.stop VormExplosion",
                              "32.300 particle.play VormExplosion",
                              "32.300 create VormExplosionSoundClone",
                              "32.300 sound.clip VormExplosionSoundClone VormExplosionSound",
                              "32.300 sound.volume VormExplosionSoundClone VormExplosionSound 1",
                              "32.300 sound.pitch VormExplosionSoundClone VormExplosionSound 1",
                              "32.300 sound.blend VormExplosionSoundClone VormExplosionSound 0",
                              "32.300 sound.play VormExplosionSoundClone VormExplosionSound",
                              "37.300 destroy VormExplosionSoundClone",
                              // put on: no numbers pressed since the finisher
                              "40.000 sound.play Set",
                              "40.000 sound.play PutOn",
                              "40.000 anim TorvaneHornOpenAnim Torvane Horn Close 1",
                              "40.000 anim TorvaneHornCloseAnim Torvane Horn Close 2",
                              "40.000 anim TorvaneHeadAnim Torvane Head Close",
                              "40.000 anim TorvaneLED Set LED",
                          }));
    EXPECT_EQ(frame_of("sound.play", "TorvanePelgrinKickVoice"), 2640 + 180);
    EXPECT_EQ(frame_of("show", "TorvanePelgrinKickLight1"), 3000 + 24);
    // 7.3 s is 876 frames, so the explosion sound is created on frame 3876, at 32.3 s.
    EXPECT_EQ(frame_of("create", "VormExplosionSoundClone"), 3000 + 876);
    // Putting on returns to the transformed state, from which the horn can start again with a half
    // cast-off.
    EXPECT_TRUE(ctrl->IsHenshin && !ctrl->IsCastOff && !ctrl->IsPelgrinKick);
    EXPECT_EQ(errors(), 0u);
}

// With no number pressed the horn would put the armour on, and with three it would get ready. Two
// numbers must do neither, and must be kept for the next press.
TEST_F(TorvaneTest, HornWithOneOrTwoNumbersDoesNothingUntilTheThirdComes) {
    transformed(3);
    // The horn waits until 20 s because the earlier sequences run on for a while: the half
    // cast-off lights, for one, end at 3 + 9.35 = 12.35 s. An empty window then speaks for the
    // horn alone.
    play({{3, "HornActive"}, {4, "HornActive"}, {5, "One"}, {5, "Three"}, {20, "HornActive"}}, 21);
    EXPECT_TRUE(timeline(20, 21).empty());
    EXPECT_FALSE(ctrl->IsPelgrinKick);
    // Two comes after Three, so the order of the numbers does not matter, only that all three are
    // set.
    play({{21, "Two"}, {22, "HornActive"}}, 22);
    EXPECT_EQ(timeline(22).back(), "22.000 log.info Canvas/Torvane Ready Kick");
    // The flag goes up at ready, before the finisher; the finisher press clears it again.
    EXPECT_TRUE(ctrl->IsPelgrinKick);
}

// The second finisher comes while the first explosion is still 5.3 s away. Each must keep its own
// wait, with neither cancelling nor restarting the other.
TEST_F(TorvaneTest, TwoFinishersTwoSecondsApartExplodeTwoMonsters) {
    transformed(3);
    // The numbers are pressed again before the second ready, since the first finisher cleared
    // them.
    play({{3, "HornActive"}, {4, "HornActive"}, {5, "One"}, {5, "Two"}, {5, "Three"}, {6, "HornActive"},
          {7, "HornActive"},  // first finisher
          {8, "One"}, {8, "Two"}, {8, "Three"}, {8.5, "HornActive"},
          {9, "HornActive"}},  // second finisher, 2 s later
         30);
    // 7 + 7.3 = 14.3 and 9 + 7.3 = 16.3.
    EXPECT_EQ(times("create", "VormExplosionSoundClone"), (std::vector<double>{14.3, 16.3}));
    EXPECT_EQ(times("log.info", "Canvas/Torvane", "message", "Pelgrin Kick"), (std::vector<double>{7, 9}));
}

TEST_F(TorvaneTest, ReadyAfterAFinisherHidesTheFinisherLightsAtOnce) {
    transformed(3);
    // Play ends on the frame of the second ready, so the hides must happen in that press itself
    // and not after a wait.
    play({{3, "HornActive"}, {4, "HornActive"}, {5, "One"}, {5, "Two"}, {5, "Three"}, {6, "HornActive"},
          {7, "HornActive"}, {8, "One"}, {8, "Two"}, {8, "Three"}, {9, "HornActive"}},
         9);
    // The cast-off lights of 3 s are long over; the finisher lights came at 7.2 s.
    for (const char* o : {"CastOffLightingHeader", "TorvanePelgrinKickLight1", "TorvanePelgrinKickLight2"}) {
        // Names the object in a failure message, as the checks are the same for all three.
        SCOPED_TRACE(o);
        EXPECT_EQ(frame_of("show", o, 7), 7 * 120 + 24);
        // Searching from 7 s skips the ready at 6 s, which hides the same three objects before the
        // finisher has shown them.
        EXPECT_EQ(frame_of("hide", o, 7), 9 * 120);
    }
}

// Numbers can be pressed before the cast off. They must neither disturb the half cast-off and cast
// off at 7 and 8 s nor be cleared by them, so the next press at 9 s is already a ready.
TEST_F(TorvaneTest, NumbersPressedWhileTransformedReadyRightAfterTheCastOff) {
    transformed(3);
    play({{3, "HornActive"}, {4, "HornActive"}, {5, "HornActive"}}, 5.5);  // half, cast off, put on
    // Stops the test here if the put on failed, since the inputs below count on starting from the
    // transformed state.
    ASSERT_TRUE(ctrl->IsHenshin);
    play({{6, "One"}, {6, "Two"}, {6, "Three"}, {7, "HornActive"}, {8, "HornActive"}, {9, "HornActive"}}, 9);
    // Comparing the whole list also proves that the presses at 7 and 8 s did not get ready early.
    EXPECT_EQ(times("log.info", "Canvas/Torvane", "message", "Ready Kick"), std::vector<double>{9});
}

TEST_F(TorvaneTest, InputsThatMatchNoBranchDoNothing) {
    // No summon is needed: the controller is already in the flying state when the scene starts.
    play({{1, "HornActive"}}, 1);  // flying
    EXPECT_TRUE(timeline(0.5).empty());
    play({{2, "MoveHenshin"}, {3, "HornActive"}}, 3);  // caught
    // The window opens after the catch effects at 2 s and closes before the catch sequence resumes
    // at 4 s.
    EXPECT_TRUE(timeline(2.5, 3).empty());
    play({{4, "MoveHenshin"}}, 40);
    // Set by hand to reach a state with none of the flags up, once the transformation's sequences
    // have run out.
    ctrl->IsHenshin = false;  // no flag at all
    play({{41, "MoveHenshin"}, {42, "HornActive"}}, 50);
    EXPECT_TRUE(timeline(41).empty());
}

// MoveHenshin acts on a flying or a caught gadget only. The tap waits until 20 s, well after the
// last transformation effect at 2 + 8 = 10 s.
TEST_F(TorvaneTest, ThirdTapAfterTheTransformationDoesNothing) {
    transformed(20);
    play({{20, "MoveHenshin"}}, 30);
    EXPECT_TRUE(timeline(20).empty());
}

// A number plays its sound and light in any state, and a second press repeats them without
// switching the number off again.
TEST_F(TorvaneTest, NumberButtonsTestNoFlag) {
    play({{1, "Two"}, {2, "Two"}}, 2);  // still flying
    EXPECT_EQ(times("sound.play", "Canvas/Torvane/TorvaneTwoSound"), (std::vector<double>{1, 2}));
    EXPECT_EQ(times("anim", "Canvas/Torvane/TorvaneLED", "state", "Two LED"), (std::vector<double>{1, 2}));
    EXPECT_TRUE(ctrl->IsTwo && ctrl->IsFly);
}

// The summon disables the horn button but leaves the transformed flag up. Only a transformation
// enables the button, and that needs a caught gadget, so touches stay blocked.
TEST_F(TorvaneTest, ASecondSummonAfterTheTransformationDisablesTheHornForGood) {
    transformed(3);
    play({{3, "TorvanePellyx"}, {4, "HornActive"}}, 20);
    EXPECT_EQ(lines({"button.enabled"}).back(), "3.000 button.enabled Canvas/Torvane/TorvaneHorn enabled=false");
    // Called directly, the horn still runs its branch: only touches honour the button.
    EXPECT_TRUE(ctrl->IsHalfCastOff);
    // A touch on the disabled horn does nothing.
    recorder.clear();
    // Goes through the button as a touch does, unlike the operation calls queued by play.
    click("Canvas/Torvane/TorvaneHorn");
    EXPECT_TRUE(effects().empty());
}

// At 4 s several waits are open, among them the half cast-off lights due at 5.25 s and the
// transformation wave due at 10 s. Hiding the controller's object must end them all.
TEST_F(TorvaneTest, SequencesEndWhenTheGadgetIsHidden) {
    transformed(3);
    play({{3, "HornActive"}}, 4);
    find("Canvas/Torvane")->hide();
    run_until(20);
    EXPECT_EQ(timeline(4), Lines{"4.000 hide Canvas/Torvane"});
    // Checks that the waiting runs are really gone, and not merely running on without visible
    // effects.
    EXPECT_EQ(engine.scheduler().parked_runs(), 0u);
}

// A missing reference ends the running operation or sequence where it is met, with one logged
// error. Earlier effects are not undone, and other sequences carry on.
TEST_F(TorvaneTest, AMissingReferenceStopsOnlyThatOperationOrStep) {
    ctrl->TorvaneCatchSound.reset();
    ctrl->HenshinWave.reset();
    play({{1, "MoveHenshin"}}, 1);
    // Effects before the fault stand; the flags that follow it were not reached.
    EXPECT_EQ(timeline(1), (Lines{"1.000 anim TorvaniPellixMain Torvane Pellix Set", "1.000 sound.play TorvaneActiveSound",
                                  "1.000 log.error Canvas/Torvane scene fault in TorvanePellixController.MoveHenshin "
                                  "on Canvas/Torvane: field TorvaneCatchSound is not set"}));
    // The catch sets its flags after its sounds, so the fault at the second sound leaves the
    // gadget flying.
    EXPECT_TRUE(ctrl->IsFly);

    // Moves to the caught state by hand, since the failed catch did not get there.
    ctrl->IsFly = false;
    ctrl->IsCatch = true;
    play({{2, "MoveHenshin"}}, 11);
    // The light sequence meets the missing wave at its last step: that run ends there.
    EXPECT_EQ(times("anim", "Canvas/Torvane/TorvaneLEDCenter"), std::vector<double>{2.6});
    // One error from the catch at 1 s and one from the light sequence at 2 + 8 = 10 s.
    EXPECT_EQ(errors(), 2u);
    EXPECT_EQ(log_lines("error")[1],
              "scene fault in TorvanePellixController.HenshinLight on Canvas/Torvane: field HenshinWave is not set");
    EXPECT_EQ(times("sound.play", "Canvas/Torvane/Set"), std::vector<double>{2.15});  // other runs go on
}

}  // namespace
}  // namespace beetle_test
