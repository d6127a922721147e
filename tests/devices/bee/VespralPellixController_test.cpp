// The bee gadget in both of its modes: its state machine and the timed light and sound
// sequences that its moves start, checked on the trace to the frame at 120 frames per
// second.
#include "vespral_rig.h"

namespace bee_test {
namespace {

using F = std::vector<std::int64_t>;

// Adds shared openings to the rig, so that a test starts from a known point of the sequence. A
// test sets the hub's character flag before it calls a helper, because the helpers already play
// the summon at 1 and the flag decides what that summon does. Times are seconds of scene time and
// a frame number is the time multiplied by 120: 6 s is frame 720, 16 s is 1920, 25 s is 3000 and
// 30 s is 3600. The frame sums in the tests below start from these.
class VespralTest : public VespralRig {
protected:
    // Summon at 1, transform at 6 (after either landing), nothing more until `quiet_until`.
    void transformed(double quiet_until) { play({{1, "SetHenshin"}, {6, "Henshin"}}, quiet_until - 1.0 / 120); }
    // Vespral: transformed, standby at 16, cast off at 25, nothing more until `quiet_until`.
    void cast_off(double quiet_until) {
        // Ends one frame before 16, at frame 1919, so the standby input still lies ahead when the
        // next play takes over. By then the transformation has run out: its last step comes at 14.
        transformed(16);
        // The cast off at 25 leaves room for the standby, whose last step is at 23.558. With
        // quiet_until at 25 the run ends just before the CastOff input, which stays pending and is
        // carried out by the caller's next play. With 30 the whole cast off is over too, since its
        // last step is at 29.6.
        play({{16, "Henshin"}, {25, "CastOff"}}, quiet_until - 1.0 / 120);
    }
    // Walks the gadget through its states in order and, in each, sends an input that belongs to a
    // later one. It has to hold in both modes, so the caller picks the mode through the hub
    // beforehand. The times fit either landing: a summon at 3 lands at 7 with Vespral and at 6
    // with a rival, both before the Henshin at 10.
    void inputs_before_their_state_do_nothing() {
        play({{1, "Henshin"}, {2, "CastOff"}}, 3);  // not summoned
        EXPECT_TRUE(timeline().empty());
        play({{3, "SetHenshin"}, {4, "CastOff"}}, 10);  // summoned, not transformed
        // A window of a single instant, because the summon at 3 has started its own flying
        // sequence, and a wider window would pick up the landing.
        EXPECT_TRUE(timeline(4, 4).empty());
        play({{10, "Henshin"}, {11, "CastOff"}}, 12);  // transformed, no standby
        // The transformation begun at 10 is still running here, but it has no step at 11: its
        // lights come on at 10.3, 10.6 and, with Vespral, 10.9, and the next steps are more than
        // six seconds away. Anything seen at 11 would therefore come from the CastOff.
        EXPECT_TRUE(timeline(11, 11).empty());
        // An ignored CastOff must not leave state behind either. The standby is what sets this
        // flag, and no standby has been asked for here.
        EXPECT_FALSE(ctrl->IsCastOffSet);
    }
};

// The summon in Vespral mode uses three fly animations, one for the body and one for each wing,
// and a flight of 4 s. The input at 2 arrives in mid-flight, so it checks that a repeated summon
// neither restarts the sound nor schedules a second landing.
TEST_F(VespralTest, VespralSummonFliesInAndLandsFourSecondsLater) {
    hub->Vespral = true;
    play({{1, "SetHenshin"}, {2, "SetHenshin"}}, 10);
    EXPECT_EQ(timeline(), (Lines{
                              "1.000 sound.play Flying",
                              "1.000 show VespralPellixAnim",
                              "1.000 anim VespralPellixAnim The Vespral Pellix Fly Move",
                              "1.000 anim VespralWingL The Vespral Wing L Fly",
                              "1.000 anim VespralWingR The Vespral Wing R Fly",
                              // the second summon does nothing; the landing
                              "5.000 sound.stop Flying",
                              "5.000 sound.play Give",
                              "5.000 hide TorvanicFlyingLED",
                              "5.000 hide VespralPellixFlying",
                              "5.000 show VespralWing",
                          }));
    // The timeline text is rounded to milliseconds, so the landing is pinned to its frame as well:
    // 1 s is frame 120 and the flight of 4 s is 480 more, which gives 600. The list holds one
    // entry, so a second landing would fail here too.
    EXPECT_EQ(frames_of("show", "VespralWing"), F{120 + 480});
    EXPECT_TRUE(ctrl->IsSet);
}

// One scene per rival character.
class RivalTest : public VespralTest, public ::testing::WithParamInterface<const char*> {
protected:
    // Sets one of the three rival flags by comparing each name with the parameter, and leaves
    // Vespral as the rig has it. No base SetUp is called from here, so hub has to exist before
    // this runs.
    void SetUp() override {
        // Copied into a std::string so that the comparisons below look at the text. Comparing the
        // const char* directly with a literal would compare addresses.
        const std::string c = GetParam();
        hub->Brontal = c == "Brontal";
        hub->Lumeth = c == "Lumeth";
        hub->Dunmere = c == "Dunmere";
    }
};
// Every TEST_P of RivalTest runs once for each of these names. A new name also needs its own flag
// line in SetUp, otherwise the tests would run with no character at all, which takes a different
// path at the summon.
INSTANTIATE_TEST_SUITE_P(Rivals, RivalTest, ::testing::Values("Brontal", "Lumeth", "Dunmere"));

TEST_P(RivalTest, TorvanicSummonLandsThreeSecondsLater) {
    play({{1, "SetHenshin"}, {1.5, "SetHenshin"}}, 10);
    EXPECT_EQ(timeline(), (Lines{
                              "1.000 sound.play Flying",
                              "1.000 show VespralPellixAnim",
                              "1.000 anim VespralPellixAnim Torvanic Pellix Set",
                              "4.000 sound.stop Flying",
                              "4.000 sound.play Give",
                              "4.000 hide TorvanicFlyingLED",
                              "4.000 hide VespralPellixFlying",
                              "4.000 show VespralWing",
                          }));
    // 120 + 360 is frame 480, the 4.000 in the timeline. A single entry shows that the second
    // summon brought no landing of its own.
    EXPECT_EQ(frames_of("show", "VespralWing"), F{120 + 360});
}

TEST_F(VespralTest, InputsBeforeTheirStateDoNothing) {
    hub->Vespral = true;
    inputs_before_their_state_do_nothing();
}

// The same walk in the rival mode. Here the Henshin at 10 goes straight to the cast-off state, and
// the CastOff at 11 must still do nothing.
TEST_P(RivalTest, InputsBeforeTheirStateDoNothing) { inputs_before_their_state_do_nothing(); }

// The lights start 0.3 s apart, at 6.3, 6.6 and 6.9, and the steady set follows 7.1 s after the
// last one, at 14. Two things fall due in that frame: the end of the light sequence and a separate
// step 8 s after the input, which sets the steady LEDs again. That is why two of the lines appear
// twice. In the rival mode the two moments are apart and the second can be seen alone.
TEST_F(VespralTest, VespralTransformationLightsTheLedsAndShowsTheSteadySetAtEightSeconds) {
    hub->Vespral = true;
    // Returns with the Henshin at 6 still pending, and the empty play after it carries the input
    // out and runs on to 20, well past the last expected step at 14. A step that came late would
    // thus still show up in the list.
    transformed(6);
    play({}, 20);
    EXPECT_EQ(timeline(6), (Lines{
                               "6.000 anim VespralPellixMainAnim The Vespral Pellix Henshin",
                               "6.000 sound.play Set",
                               "6.000 sound.play VespralHenshin",
                               "6.000 show VespralWaveHenshin",
                               "6.000 anim VespralWaveHenshin Henshin Wave 8 Time",
                               "6.000 show WormPanel",
                               "6.300 anim VespralPellixStrapLight The Vespral Henshin Light",
                               "6.600 anim VespralPellixEyesLight The Vespral Henshin Light",
                               "6.900 anim VespralPellixButtonLight The Vespral Henshin Light",
                               "14.000 show VespralPellixEyesLight2",
                               "14.000 show VespralPellixButtonLight2",
                               "14.000 anim VespralPellixButtonLight2 Pellix LED Active",
                               "14.000 anim VespralPellixEyesLight2 Pellix LED Active",
                               "14.000 hide VespralPellixEyesLight",
                               "14.000 hide VespralPellixButtonLight",
                               "14.000 hide VespralWaveHenshin",
                               "14.000 anim MaskFormWave Henshin Wave",
                               // the steady LEDs once more, with the strap
                               "14.000 anim VespralPellixButtonLight2 Pellix LED Active",
                               "14.000 anim VespralPellixEyesLight2 Pellix LED Active",
                               "14.000 anim VespralPellixStrapLight Pellix LED Active",
                           }));
    // 0.3 s is 36 frames, 8 s is 960.
    EXPECT_EQ(frames_of("anim", "VespralPellixStrapLight").front(), 720 + 36);
    // The third light, 0.9 s after the input: 108 frames, so frame 828. The list has one entry
    // because the steady light is a different object, whose name ends in 2.
    EXPECT_EQ(frames_of("anim", "VespralPellixButtonLight"), F{720 + 108});
    // One entry, since the wave belongs to the light sequence and not to the separate 8 s step
    // that sets the LEDs again in the same frame.
    EXPECT_EQ(frames_of("anim", "MaskFormWave"), F{720 + 960});
    // With Vespral the transformation stops short of the cast off. IsCastOff stays false, and the
    // next Henshin starts the standby.
    EXPECT_TRUE(ctrl->IsHenshin && !ctrl->IsCastOff);
}

// The rival mode has two lights, not three, at 6.3 and 6.6. The steady set again follows 7.1 s
// after the last light, so it comes at 13.7 and not at 14. The separate 8 s step still arrives at
// 14, now on its own. ClockUpButton is shown at once, while Vespral gets it at the cast off.
TEST_P(RivalTest, TransformationGoesStraightToCastOffWithTheTorvanicLedsAtSevenPointSeven) {
    transformed(6);
    play({}, 20);
    Lines expected{
        "6.000 anim VespralPellixMainAnim The Vespral Pellix Henshin",
        "6.000 sound.play Set",
        "6.000 sound.play VespralHenshin",
        "6.000 show VespralWaveHenshin",
        "6.000 anim VespralWaveHenshin Henshin Wave 8 Time",
        "6.000 show WormPanel",
        "6.000 show ClockUpButton",
        "6.000 hide LoopHeader",
    };
    // Only Dunmere has the extra button.
    if (hub->Dunmere) expected.push_back("6.000 show MaximumPelgrinPowerButton");
    // Appended after the optional button line because the comparison covers the order too: the
    // button is the last effect of the frame at 6, and these lines begin at 6.3.
    for (const char* l : {
             "6.300 anim TorvanicPellixEyesLight The Vespral Henshin Light",
             "6.600 anim TorvanicPellixButtonLight The Vespral Henshin Light",
             "13.700 show TorvanicPellixEyesLight2",
             "13.700 show TorvanicPellixButtonLight2",
             "13.700 anim TorvanicPellixButtonLight2 Pellix LED Active",
             "13.700 anim TorvanicPellixEyesLight2 Pellix LED Active",
             "13.700 hide TorvanicPellixEyesLight",
             "13.700 hide TorvanicPellixButtonLight",
             "13.700 hide VespralWaveHenshin",
             "13.700 anim MaskFormWave Henshin Wave",
             // on the Vespral LEDs, which stay hidden, and not on the strap
             "14.000 anim VespralPellixButtonLight2 Pellix LED Active",
             "14.000 anim VespralPellixEyesLight2 Pellix LED Active",
         })
        expected.push_back(l);
    EXPECT_EQ(timeline(6), expected);
    // 7.7 s is 924 frames, so the wave comes at frame 1644, 36 frames earlier than with Vespral.
    EXPECT_EQ(frames_of("anim", "MaskFormWave"), F{720 + 924});
    // IsCastOff is set by the transformation itself. IsCastOffSet belongs to the standby, which
    // this mode does not have, and while it is false the CastOff input does nothing.
    EXPECT_TRUE(ctrl->IsHenshin && ctrl->IsCastOff && !ctrl->IsCastOffSet);
}

// With no character flag set, the summon has neither a Vespral nor a rival flight to play, so
// there is no sound and no landing. The flag is still set, and that is enough for the later
// Henshin to be accepted. The transformation then shows ClockUpButton and hides LoopHeader, as
// with a rival.
TEST_F(VespralTest, SummonWithNoCharacterOnlySetsTheFlagAndTheTransformationTakesTheTorvanicWay) {
    play({{1, "SetHenshin"}}, 5);
    EXPECT_TRUE(timeline().empty());
    EXPECT_TRUE(ctrl->IsSet);
    // Runs to 20 so that the separate step 8 s after the input, at 14, is in the list. It sets the
    // LEDs whichever character is chosen, and here it is the sole thing that happens after the
    // first frame.
    play({{6, "Henshin"}}, 20);
    // The LED sequence runs its whole course inside the transformation, before the wave
    // is shown: the wave stays shown and no LED lights.
    EXPECT_EQ(timeline(), (Lines{
                              "6.000 anim VespralPellixMainAnim The Vespral Pellix Henshin",
                              "6.000 sound.play Set",
                              "6.000 sound.play VespralHenshin",
                              "6.000 hide VespralWaveHenshin",
                              "6.000 anim MaskFormWave Henshin Wave",
                              "6.000 show VespralWaveHenshin",
                              "6.000 anim VespralWaveHenshin Henshin Wave 8 Time",
                              "6.000 show WormPanel",
                              "6.000 show ClockUpButton",
                              "6.000 hide LoopHeader",
                              "14.000 anim VespralPellixButtonLight2 Pellix LED Active",
                              "14.000 anim VespralPellixEyesLight2 Pellix LED Active",
                          }));
    // The check for Vespral fails without a character as it does with a rival, so the gadget ends
    // in the cast-off state.
    EXPECT_TRUE(ctrl->IsCastOff);
}

// The lightning starts 0.25 s after the input and is shown for 2 s and hidden for 0.1 s, three
// times over. The fourth showing lasts 1 s: 0.25 + 3 * 2.1 + 1 = 7.55. The loop sound comes on its
// own timer at 7 s, during that last showing. FrontLighting and BackLighting take part in the
// first showing and are not shown again.
TEST_F(VespralTest, StandbyFlashesTheLightningAndEnablesCastOffAfterSevenPointFiveFiveSeconds) {
    hub->Vespral = true;
    transformed(16);
    // The input at 18 arrives while the standby is running. A restart would give a second set of
    // lines from 18 on, so the exact list below also proves that it was ignored.
    play({{16, "Henshin"}, {18, "Henshin"}}, 30);  // the third Henshin does nothing
    EXPECT_EQ(timeline(16), (Lines{
                                "16.000 anim VespralStrapAnim The Vespral Cast Off Mova Start",
                                "16.000 anim VespralWing The Vespral Cast Off Start",
                                "16.000 sound.play VespralCastOffStart",
                                "16.000 show LoopHeader",
                                "16.000 anim VespralPellixEyesLight2 The Vespral Light Standby Cast Off",
                                "16.000 button.enabled VespralWing false",
                                "16.000 image.catches VespralWing false",
                                "16.100 anim VespralPellixButtonLight2 The Vespral Green Light Standby Cast Off",
                                "16.250 show CastOffLightingHeader",
                                "16.250 anim FrontLighting The Vespral Front Lightning Active",
                                "16.250 anim BackLighting The Vespral Back Lightning Active",
                                "16.250 show FirstLighting",
                                "16.250 show SubLighting",
                                "18.250 hide FrontLighting",
                                "18.250 hide BackLighting",
                                "18.250 hide FirstLighting",
                                "18.250 hide SubLighting",
                                "18.350 show FirstLighting",
                                "18.350 show SubLighting",
                                "20.350 hide FirstLighting",
                                "20.350 hide SubLighting",
                                "20.450 show FirstLighting",
                                "20.450 show SubLighting",
                                "22.450 hide FirstLighting",
                                "22.450 hide SubLighting",
                                "22.550 show FirstLighting",
                                "22.550 show SubLighting",
                                "23.000 sound.play VespralCastOffLoop",
                                "23.550 hide FirstLighting",
                                "23.550 hide CastOffLightingHeader",
                                "23.550 button.enabled CastOffButton true",
                                // the reset with a delay of 0, on the next pass
                                "23.558 hide CastOffLightingHeader",
                                "23.558 hide FrontLighting",
                                "23.558 hide BackLighting",
                                "23.558 hide FirstLighting",
                                "23.558 hide SubLighting",
                            }));
    EXPECT_EQ(frames_of("show", "CastOffLightingHeader"), F{1920 + 30});
    // The showings are 2.1 s apart, which is 252 frames, counted from 1950, the frame of the
    // header.
    EXPECT_EQ(frames_of("show", "FirstLighting"), (F{1950, 1950 + 252, 1950 + 504, 1950 + 756}));
    EXPECT_EQ(frames_of("sound.play", "VespralCastOffLoop"), F{1920 + 840});
    // 7.55 s is 906 frames. The button that leads to the cast off is enabled in the step that ends
    // the last showing.
    EXPECT_EQ(frames_of("button.enabled", "CastOffButton"), F{1920 + 906});
    // SubLighting is left shown by the last step of the flashing, and the reset hides it one frame
    // later, hence 907 and not 906.
    EXPECT_EQ(frames_of("hide", "SubLighting").back(), 1920 + 907);
    EXPECT_TRUE(ctrl->IsCastOffSet);
}

// Steps after the input at 25: the string at 1 s, the first wave at 1.6 s, the second wave and the
// lightning reset at 3 s, the last wave and the steady LEDs at 4.6 s. The input also swaps the
// controls, disabling CastOffButton and enabling PelgrinStringButton for the finisher.
TEST_F(VespralTest, CastOffOpensTheFinisherAndRunsItsWavesOverFourPointSixSeconds) {
    hub->Vespral = true;
    // The CastOff at 25 is still pending after this call and runs as the first thing in the play
    // that follows.
    cast_off(25);
    play({}, 35);
    EXPECT_EQ(timeline(25), (Lines{
                                "25.000 sound.play VespralCastOff",
                                "25.000 button.enabled CastOffButton false",
                                "25.000 button.enabled PelgrinStringButton true",
                                "25.000 image.catches PelgrinStringButton true",
                                "25.000 anim VespralPellixButtonLight2 The Vespral Green Light Standby Cast Off",
                                "25.000 anim VespralWing The Vespral Cast Off Start",
                                "25.000 anim VespralPellixMainAnim The Vespral Cast Off Rotate",
                                "25.000 anim VespralJoint1 The Vespral Cast Off 1",
                                "25.000 anim VespralJoint2 The Vespral Cast Off 2",
                                "25.000 show CastOffLightingHeader",
                                "25.000 show FrontLighting",
                                "25.000 show BackLighting",
                                "25.000 anim FrontLighting The Vespral Front Lightning Active",
                                "25.000 anim BackLighting The Vespral Cast Off Back Lightning Active",
                                "25.000 show FirstLighting",
                                "25.000 show SubLighting",
                                "25.000 show ClockUpButton",
                                "25.000 hide LoopHeader",
                                "25.000 anim VespralStrapAnim The Vespral Cast Off Move Complete",
                                "26.000 show VespralString",
                                "26.600 anim CastOffWave1 Cast Off Wave",
                                "28.000 anim CastOffWave2 Cast Off Wave",
                                "28.000 hide CastOffLightingHeader",
                                "28.000 hide FrontLighting",
                                "28.000 hide BackLighting",
                                "28.000 hide FirstLighting",
                                "28.000 hide SubLighting",
                                // either order leaves the same LEDs; both are due at 4.6 s,
                                // so the wave, started first, runs first
                                "29.600 anim PelgrinFormWave Henshin Wave",
                                "29.600 anim VespralPellixButtonLight2 Pellix LED Active",
                                "29.600 anim VespralPellixEyesLight2 Pellix LED Active",
                                "29.600 anim VespralPellixStrapLight Pellix LED Active",
                            }));
    EXPECT_EQ(frames_of("show", "VespralString"), F{3000 + 120});
    // 3 s is 360 frames. The second wave has the frame in common with the lightning reset, so the
    // order of those lines in the list matters.
    EXPECT_EQ(frames_of("anim", "CastOffWave2"), F{3000 + 360});
    // 4.6 s is 552 frames, which gives frame 3552, or 29.600.
    EXPECT_EQ(frames_of("anim", "PelgrinFormWave"), F{3000 + 552});
    // No flag moves: a second call (the control is disabled by now) repeats the effects.
    EXPECT_TRUE(ctrl->IsHenshin && ctrl->IsCastOffSet && !ctrl->IsCastOff);
    // Played to 40 exactly, so the frame of the input is included and its delayed steps, the first
    // of them due at 41, are not. At 40 the first cast off has long finished and adds no lines.
    play({{40, "CastOff"}}, 40);
    // 19 is the number of lines at 25.000 in the list above. An effect added to the first frame of
    // the cast off changes both.
    EXPECT_EQ(timeline(40).size(), 19u);
}

// The same input charges and fires by turns. The charge at 30 starts delayed steps at 0.1, 0.25, 1
// and 1.25 s, and all of them are over by the fire at 33. The fire hides the header at once, and
// the explosion follows one frame later with its sound on a newly created object.
TEST_F(VespralTest, ChargeThenFireExplodesOneMonsterOnTheNextPass) {
    hub->Vespral = true;
    cast_off(30);
    play({{30, "PelgrinString"}, {33, "PelgrinString"}, {36, "PelgrinString"}}, 36.5);
    // The window ends at 35, after everything the fire starts and before the third input at 36,
    // whose charge would repeat the first lines.
    EXPECT_EQ(timeline(30, 35), (Lines{
                                    "30.000 sound.play Set",
                                    "30.000 sound.play VespralPelgrinString",
                                    "30.000 anim VespralString The Vespral String",
                                    "30.000 show LoopHeader",
                                    "30.000 anim VespralPellixEyesLight2 The Vespral Light Standby Cast Off",
                                    "30.100 anim VespralPellixButtonLight2 The Vespral Green Light Standby Cast Off",
                                    "30.250 show CastOffLightingHeader",
                                    "30.250 show FrontLighting",
                                    "30.250 anim FrontLighting The Vespral Front Lightning Active",
                                    "30.250 show BackLighting",
                                    "30.250 anim BackLighting The Vespral Pelgrin String Lightning Active",
                                    "30.250 show FirstLighting",
                                    "30.250 show SubLighting",
                                    "31.000 sound.play VespralPelgrinStringChargeLoop",
                                    "31.250 hide FrontLighting",
                                    "31.250 hide BackLighting",
                                    // fire
                                    "33.000 sound.play Set",
                                    "33.000 anim VespralString The Vespral String Give",
                                    "33.000 anim VespralPellixEyesLight2 Default",
                                    "33.000 anim VespralPellixButtonLight2 Default",
                                    "33.000 hide CastOffLightingHeader",
                                    "33.000 hide LoopHeader",
                                    "33.008 show VormExplosion",
                                    "33.008 particle.stop VormExplosion",
                                    "33.008 particle.play VormExplosion",
                                    "33.008 create VormExplosionSoundClone",
                                    "33.008 sound.clip VormExplosionSoundClone VormExplosionSound",
                                    "33.008 sound.volume VormExplosionSoundClone VormExplosionSound 1",
                                    "33.008 sound.pitch VormExplosionSoundClone VormExplosionSound 1",
                                    "33.008 sound.blend VormExplosionSoundClone VormExplosionSound 0",
                                    "33.008 sound.play VormExplosionSoundClone VormExplosionSound",
                                }));
    EXPECT_EQ(frames_of("sound.play", "VespralPelgrinStringChargeLoop"), F{3600 + 120});
    // Frame 3961 is the first after the fire at 33 s. One entry means one explosion, and none for
    // the charges at 30 and 36.
    EXPECT_EQ(frames_of("create", "VormExplosionSoundClone"), F{3960 + 1});
    // Outside clock-up a fire explodes directly and is not counted as a kill.
    EXPECT_EQ(hub->KillCount, 0);
    // And charges again on the next press.
    EXPECT_EQ(timeline(36, 36)[1], "36.000 sound.play VespralPelgrinString");
    // The flag is true while charged and false after a fire. Three inputs, which are charge, fire
    // and charge, leave it true.
    EXPECT_TRUE(ctrl->IsPelgrinString);
}

// Firing does not cancel the steps that the charge has scheduled. At 30.1 the fire hides the
// header and sets the LEDs to Default, but the charge's steps at 0.1, 0.25, 1 and 1.25 s still
// run, so the button LED changes again in the same frame and the lightning comes back at 30.25.
TEST_F(VespralTest, FireWithinAQuarterSecondLeavesTheHeaderShownAndTheLoopStillComes) {
    hub->Vespral = true;
    cast_off(30);
    play({{30, "PelgrinString"}, {30.1, "PelgrinString"}}, 32);
    // Starts at the fire, so the charge's own first frame at 30 is left out and what remains of it
    // can be seen mixed with the fire.
    EXPECT_EQ(timeline(30.1, 32), (Lines{
                                      "30.100 sound.play Set",
                                      "30.100 anim VespralString The Vespral String Give",
                                      "30.100 anim VespralPellixEyesLight2 Default",
                                      "30.100 anim VespralPellixButtonLight2 Default",
                                      "30.100 hide CastOffLightingHeader",
                                      "30.100 hide LoopHeader",
                                      // the charge's LED step of 0.1 s falls in the same frame
                                      "30.100 anim VespralPellixButtonLight2 The Vespral Green Light Standby Cast Off",
                                      "30.108 show VormExplosion",
                                      "30.108 particle.stop VormExplosion",
                                      "30.108 particle.play VormExplosion",
                                      "30.108 create VormExplosionSoundClone",
                                      "30.108 sound.clip VormExplosionSoundClone VormExplosionSound",
                                      "30.108 sound.volume VormExplosionSoundClone VormExplosionSound 1",
                                      "30.108 sound.pitch VormExplosionSoundClone VormExplosionSound 1",
                                      "30.108 sound.blend VormExplosionSoundClone VormExplosionSound 0",
                                      "30.108 sound.play VormExplosionSoundClone VormExplosionSound",
                                      // the charge's lightning comes after the fire and stays
                                      "30.250 show CastOffLightingHeader",
                                      "30.250 show FrontLighting",
                                      "30.250 anim FrontLighting The Vespral Front Lightning Active",
                                      "30.250 show BackLighting",
                                      "30.250 anim BackLighting The Vespral Pelgrin String Lightning Active",
                                      "30.250 show FirstLighting",
                                      "30.250 show SubLighting",
                                      "31.000 sound.play VespralPelgrinStringChargeLoop",
                                      "31.250 hide FrontLighting",
                                      "31.250 hide BackLighting",
                                  }));
    // The charge shows the header at 30.25, after the fire has hidden it. The step at 31.25 hides
    // the front and back lightning but not the header, so it is still shown at 32.
    EXPECT_TRUE(find("Canvas/Vespral/CastOffLightingHeader")->shown());
    // The flag says fired although the header is shown: the late steps change the picture and not
    // the state.
    EXPECT_FALSE(ctrl->IsPelgrinString);
}

// The charge starts with Vespral and the hub is switched to Lumeth before the lightning is due.
// Seeing the rival animation at 30.25 proves that the character is read when the step runs and not
// stored at the charge.
TEST_F(VespralTest, TheBackLightningStateIsChosenAQuarterSecondAfterTheCharge) {
    hub->Vespral = true;
    cast_off(30);
    // Stops at 30.1, between the charge and its step at 30.25. Switching the flags outside that
    // gap would test nothing: before 30 the charge itself would see the rival, and after 30.25 the
    // animation would already be chosen.
    play({{30, "PelgrinString"}}, 30.1);
    hub->Vespral = false;
    hub->Lumeth = true;
    run_until(30.3);
    // Vespral would have given "The Vespral Pelgrin String Lightning Active" here.
    EXPECT_TRUE(has(30.25, "anim", "Canvas/Vespral/BackLighting", "state", "Pelgrin Beat Lightning Active"));
}

// Once transformed, a rival's Henshin input takes the part that PelgrinString has with Vespral.
// The delays are the same, but the fire hides the two Torvanic LEDs instead of setting them to
// Default, and so each charge has to show them again. The main animation turns one way on the
// charge and back on the fire.
TEST_P(RivalTest, FinisherChargesAndFiresThroughHenshinByTurns) {
    transformed(20);
    play({{20, "Henshin"}, {23, "Henshin"}, {26, "Henshin"}, {29, "CastOff"}}, 29.5);
    EXPECT_EQ(timeline(20, 24), (Lines{
                                    "20.000 sound.play Set",
                                    "20.000 sound.play PelgrinBeat",
                                    "20.000 anim VespralPellixMainAnim The Vespral Cast Off Rotate",
                                    "20.000 show LoopHeader",
                                    "20.000 show TorvanicPellixEyesLight2",
                                    "20.000 show TorvanicPellixButtonLight2",
                                    "20.000 anim TorvanicPellixEyesLight2 The Vespral Light Standby Cast Off",
                                    "20.100 anim TorvanicPellixButtonLight2 The Vespral Light Standby Cast Off",
                                    "20.250 show CastOffLightingHeader",
                                    "20.250 show FrontLighting",
                                    "20.250 anim FrontLighting The Vespral Front Lightning Active",
                                    "20.250 show BackLighting",
                                    "20.250 anim BackLighting Pelgrin Beat Lightning Active",
                                    "20.250 show FirstLighting",
                                    "20.250 show SubLighting",
                                    "21.000 sound.play VespralPelgrinStringChargeLoop",
                                    "21.250 hide FrontLighting",
                                    "21.250 hide BackLighting",
                                    // fire
                                    "23.000 sound.play Set",
                                    "23.000 anim VespralPellixMainAnim The Vespral Set Rotate",
                                    "23.000 hide CastOffLightingHeader",
                                    "23.000 hide LoopHeader",
                                    "23.000 hide TorvanicPellixEyesLight2",
                                    "23.000 hide TorvanicPellixButtonLight2",
                                    "23.008 show VormExplosion",
                                    "23.008 particle.stop VormExplosion",
                                    "23.008 particle.play VormExplosion",
                                    "23.008 create VormExplosionSoundClone",
                                    "23.008 sound.clip VormExplosionSoundClone VormExplosionSound",
                                    "23.008 sound.volume VormExplosionSoundClone VormExplosionSound 1",
                                    "23.008 sound.pitch VormExplosionSoundClone VormExplosionSound 1",
                                    "23.008 sound.blend VormExplosionSoundClone VormExplosionSound 0",
                                    "23.008 sound.play VormExplosionSoundClone VormExplosionSound",
                                }));
    // Charged again at 26; the cast-off control never acts in this mode.
    EXPECT_EQ(timeline(26, 26)[1], "26.000 sound.play PelgrinBeat");
    // The charge at 26 has its last step at 27.25, so nothing else can fall in this window and the
    // empty list speaks for the CastOff at 29 alone.
    EXPECT_TRUE(timeline(29).empty());
    // The rival finisher keeps its own flag. It is true because the inputs at 20, 23 and 26 were
    // charge, fire and charge.
    EXPECT_TRUE(ctrl->IsPelgrinBeat && !ctrl->IsPelgrinString && !ctrl->IsCastOffSet);
    EXPECT_EQ(hub->KillCount, 0);
}

// In clock-up the fire hands its kill to the hub instead of exploding. KillCountAdd at 31 makes
// the count 1, so the fire at 34 brings it to 2, and the same call ends the clock-up. LoopHeader
// is hidden twice in that frame, once by the gadget and once by the hub.
TEST_F(VespralTest, FireDuringClockUpCountsAKillAndEndsClockUpWithTheExplosionsOnePointFiveSecondsLater) {
    hub->Vespral = true;
    cast_off(30);
    // Both hub calls are registered before the play, since that is what moves the time on past 30
    // and 31.
    call_at(30, *hub, "ClockUp");
    call_at(31, *hub, "KillCountAdd");
    play({{32, "PelgrinString"}, {34, "PelgrinString"}}, 40);
    EXPECT_EQ(timeline(34, 34), (Lines{
                                    "34.000 sound.play Set",
                                    "34.000 anim VespralString The Vespral String Give",
                                    "34.000 anim VespralPellixEyesLight2 Default",
                                    "34.000 anim VespralPellixButtonLight2 Default",
                                    "34.000 hide CastOffLightingHeader",
                                    "34.000 hide LoopHeader",
                                    // the kill, with the clock-up punch
                                    "34.000 text KillCountText x 2",
                                    "34.000 sound.play PunchSound CounterPunchWithClockUp",
                                    // the hub's clock-over
                                    "34.000 bloom Global Volume false",
                                    "34.000 hide KillCountPanel",
                                    "34.000 hide LoopHeader",
                                    "34.000 sprite ClockUpButton ClockUpSprite",
                                    "34.000 sound.clip PunchSound CounterPunch",
                                    "34.000 sound.play ClockUpOverSound",
                                    "34.000 show WormPanel",
                                }));
    // No explosion from the gadget: the two counted kills explode 1.5 s after the clock-over.
    EXPECT_EQ(times("create", "VormExplosionSoundClone"), (std::vector<double>{35.5, 35.65}));
    // 34 s is frame 4080. The first kill explodes 1.5 s later, 180 frames, and the second 0.15 s
    // after that, 18 more. An explosion by the gadget itself would have added an entry at 4081.
    EXPECT_EQ(frames_of("create", "VormExplosionSoundClone"), (F{4080 + 180, 4080 + 198}));
    EXPECT_FALSE(hub->IsClockUp);
    // The count of 2 is used up by the clock-over and is back at 0 by the end of the run.
    EXPECT_EQ(hub->KillCount, 0);
    EXPECT_EQ(errors(), 0u);
}

// Combines three things in one frame: the fire at 21.1, the kill that ends the clock-up, and the
// charge's LED step, due 0.1 s after the charge at 21. The order differs from Vespral's. Here the
// kill and the clock-over come before the fire hides the header and the LEDs, while with Vespral
// the gadget hides them first.
TEST_P(RivalTest, FastFireDuringClockUpCountsOneKillAndEndsClockUp) {
    transformed(20);
    call_at(20, *hub, "ClockUp");
    play({{21, "Henshin"}, {21.1, "Henshin"}}, 25);
    Lines expected{
        "21.100 sound.play Set",
        "21.100 anim VespralPellixMainAnim The Vespral Set Rotate",
        "21.100 text KillCountText x 1",
        "21.100 sound.play PunchSound CounterPunchWithClockUp",
        "21.100 bloom Global Volume false",
        "21.100 hide KillCountPanel",
        "21.100 hide LoopHeader",
        "21.100 sprite ClockUpButton ClockUpSprite",
        "21.100 sound.clip PunchSound CounterPunch",
    };
    // Dunmere's clock-over also resets the rose effect, between the change of the punch sound and
    // the clock-over sound. The lines have to be inserted at this point because the list is
    // compared in order.
    if (hub->Dunmere)
        for (const char* l : {"21.100 particle.lifetime RoseParticle 1000", "21.100 particle.speed RoseParticle 50",
                              "21.100 anim RoseAnim Rose Clock Over"})
            expected.push_back(l);
    for (const char* l : {"21.100 sound.play ClockUpOverSound", "21.100 show WormPanel",
                          // the fire goes on after the clock-over
                          "21.100 hide CastOffLightingHeader", "21.100 hide LoopHeader",
                          "21.100 hide TorvanicPellixEyesLight2", "21.100 hide TorvanicPellixButtonLight2",
                          // the charge's 0.1 s LED step
                          "21.100 anim TorvanicPellixButtonLight2 The Vespral Light Standby Cast Off"})
        expected.push_back(l);
    // Just the frame of the fire. The charge's later steps, from 21.25 on, are outside the window
    // and are checked separately below.
    EXPECT_EQ(timeline(21.1, 21.1), expected);
    // The charge's lightning comes after the fire, with the header.
    EXPECT_TRUE(has(21.25, "show", "Canvas/Vespral/CastOffLightingHeader"));
    // One counted kill gives one explosion 1.5 s after the clock-over: 21.1 + 1.5 = 22.6. An
    // explosion from the gadget would show as an earlier entry at 21.108.
    EXPECT_EQ(times("create", "VormExplosionSoundClone"), (std::vector<double>{22.6}));
    EXPECT_FALSE(hub->IsClockUp);
    EXPECT_EQ(errors(), 0u);
}

// Clears one reference before the scene starts and checks how far the standby gets. The two
// animations come before the sound in the standby's order, so they are in the trace. The missing
// field is then logged as a scene fault naming the method, the object and the field, and the scene
// itself runs on to 30.
TEST_F(VespralTest, AMissingReferenceStopsTheStandbyWhereItIsMet) {
    hub->Vespral = true;
    // The transformation does not use this sound, so the gadget still reaches the standby in the
    // usual way.
    ctrl->VespralCastOffStart.reset();
    transformed(16);
    // The run goes past 23.558, where a full standby ends, so the list also shows that no delayed
    // step was left scheduled.
    play({{16, "Henshin"}}, 30);
    // The steps before the fault stand; the header, the lights and the loop never come.
    EXPECT_EQ(timeline(16), (Lines{
                                "16.000 anim VespralStrapAnim The Vespral Cast Off Mova Start",
                                "16.000 anim VespralWing The Vespral Cast Off Start",
                                "16.000 log.error Canvas/Vespral scene fault in VespralPellixController.Henshin on "
                                "Canvas/Vespral: field VespralCastOffStart is not set",
                            }));
    // The flag is true although the standby broke off at its third step, so it is set before the
    // sound is reached. Code that reads it can rely on the standby having begun, not on its having
    // finished.
    EXPECT_TRUE(ctrl->IsCastOffSet);
}

}  // namespace
}  // namespace bee_test
