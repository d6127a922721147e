// The hyper gadget: the hyper cast-off with its lights and wave, the later horn presses,
// and its effect on the hub's clock-up (hyper clips, the longer loop wait).
#include "devices/beetle/HyperPellixController.h"
#include "torvane_rig.h"

namespace beetle_test {
namespace {

using Lines = std::vector<std::string>;

class HyperTest : public TorvaneRig {
protected:
    HyperTest() {
        hyper = &add<HyperPellixController>("Canvas/Torvane/Hyper");
        stand_ins(*hyper, "Canvas/Torvane/Hyper/");
        // The clips are replaced on the hub's own clock-up sources.
        hyper->ClockUp = hub->ClockUpSound;
        hyper->ClockUpLoop = hub->ClockUpLoopSound;
        hyper->ClockOver = hub->ClockUpOverSound;
    }
    HyperPellixController* hyper;
};

TEST_F(HyperTest, FirstHornPressIsTheHyperCastOff) {
    start();
    call_at(1, *hyper, "HyperSelecter");
    call_at(2, *hyper, "HornActive");
    run_until(6);
    EXPECT_EQ(timeline(0.5), (Lines{
                                 "1.000 anim Hyper/Main Hyper Position",
                                 "2.000 anim Hyper/HyperPellixHorn Hyper Pellix Horn",
                                 "2.000 sound.play Hyper/HyperCastOffSound HyperCastOffSound",
                                 "2.000 show Hyper/PerfectPellixButton",
                                 "2.000 sound.clip ClockUpSound TorvaneHyperClockUp",
                                 "2.000 sound.clip ClockUpLoopSound HyperClockUpLoop",
                                 "2.000 sound.clip ClockUpOverSound HyperClockOver",
                                 "2.000 anim Hyper/HyperPellixEyesLight Pellix LED Active",
                                 "2.250 show Hyper/HyperCastOffLightingHeader",
                                 "2.250 show Hyper/TopParticleLight",
                                 "2.250 show Hyper/UnderParticleLight",
                                 "2.250 anim Hyper/TopParticleLight Hyper Pellix Light Top",
                                 "2.250 anim Hyper/UnderParticleLight Hyper Pellix Light Under",
                                 // the particle lights stay shown
                                 "3.250 hide Hyper/HyperCastOffLightingHeader",
                                 "4.000 anim Hyper/HyperCastOffWave Henshin Wave",
                             }));
    EXPECT_EQ(frame_of("show", "Hyper/HyperCastOffLightingHeader"), 270);
    EXPECT_EQ(frame_of("anim", "Hyper/HyperCastOffWave"), 480);
    EXPECT_TRUE(hub->TorvaneHyper);
}

TEST_F(HyperTest, LaterPressesOnlySoundTheMaximumPowerVoice) {
    start();
    call_at(0, *hyper, "HornActive");
    call_at(5, *hyper, "HornActive");
    call_at(6, *hyper, "HornActive");
    run_until(10);
    EXPECT_EQ(timeline(4), (Lines{"5.000 anim Hyper/HyperPellixHorn Hyper Pellix Horn",
                                  "5.000 sound.play Hyper/MaximumPelgrinPower MaximumPelgrinPower",
                                  "6.000 anim Hyper/HyperPellixHorn Hyper Pellix Horn",
                                  "6.000 sound.play Hyper/MaximumPelgrinPower MaximumPelgrinPower"}));
}

// After the hyper cast-off the hub clocks up with the hyper clips, and its loop sound
// comes 6.5 s after each toggle.
TEST_F(HyperTest, TorvaneClocksUpWithTheHyperSounds) {
    start();
    call_at(0, *hyper, "HornActive");
    call_at(3, *hub, "ClockUp");
    call_at(5, *hub, "ClockUp");
    run_until(13);
    EXPECT_EQ(timeline(3, 13), (Lines{
                                   "3.000 bloom Global Volume true",
                                   "3.000 show LoopHeader",
                                   "3.000 show KillCountPanel",
                                   "3.000 sprite ClockUpButton ClockOverSprite",
                                   "3.000 sound.clip PunchSound CounterPunchWithClockUp",
                                   "3.000 sound.play ClockUpSound TorvaneHyperClockUp",
                                   "3.000 hide WormPanel",
                                   "5.000 bloom Global Volume false",
                                   "5.000 hide KillCountPanel",
                                   "5.000 hide LoopHeader",
                                   "5.000 sprite ClockUpButton ClockUpSprite",
                                   "5.000 sound.clip PunchSound CounterPunch",
                                   "5.000 sound.play ClockUpOverSound HyperClockOver",
                                   "5.000 show WormPanel",
                                   "9.500 sound.play ClockUpLoopSound HyperClockUpLoop",
                                   "11.500 sound.play ClockUpLoopSound HyperClockUpLoop",
                               }));
}

// Without the Torvane flag the announcement becomes the general hyper clip, the hub
// gets no hyper flag and keeps its 1 s loop wait.
TEST_F(HyperTest, WithoutTheTorvaneFlagOnlyTheClipsChange) {
    hub->Torvane = false;
    hub->Nettrak = true;
    start();
    call_at(0, *hyper, "HornActive");
    call_at(3, *hub, "ClockUp");
    run_until(5);
    EXPECT_TRUE(has(0, "sound.clip", "Canvas/Orva/ClockUpSound", "clip", ts::Value("HyperClockUp")));
    EXPECT_FALSE(hub->TorvaneHyper);
    EXPECT_EQ(times("sound.play", "Canvas/Orva/ClockUpLoopSound"), std::vector<double>{4});
}

// A hyper cast-off during clock-up leaves the mode on; the loop run already started keeps
// its 1 s, the clock-over plays the hyper clip and its loop run waits 6.5 s.
TEST_F(HyperTest, HyperCastOffDuringClockUp) {
    start();
    call_at(0, *hub, "ClockUp");
    call_at(0.5, *hyper, "HornActive");
    call_at(2, *hub, "ClockUp");
    run_until(10);
    EXPECT_TRUE(has(2, "sound.play", "Canvas/Orva/ClockUpOverSound", "clip", ts::Value("HyperClockOver")));
    EXPECT_EQ(times("sound.play", "Canvas/Orva/ClockUpLoopSound"), (std::vector<double>{1, 8.5}));
    EXPECT_EQ(effects("sound.play", "Canvas/Orva/ClockUpLoopSound")[0].text("clip"), "HyperClockUpLoop");
}

}  // namespace
}  // namespace beetle_test
