// The Nettrak gadget: its state machine and the light and sound sequences its moves
// start, checked on the trace to the frame at 120 frames per second, and its handle
// during the hub's clock-up.
#include "nettrak_rig.h"

namespace sword_test {
namespace {

using Lines = std::vector<std::string>;

// Shared driver for the tests below. The presets build on each other: charged() runs armed(), and
// both go through play(), so a test can start from any state and keep adding later presses. Inputs
// are method names called on the controller or the hub, not touches on a control.
class NettrakTest : public NettrakRig {
protected:
    // Queues inputs at the given times (later than any frame run so far), then plays on to `until`.
    void play(std::vector<std::pair<double, const char*>> inputs, double until) {
        // Starts the scene on the first play() only, since armed(), charged() and the test body
        // each call it. A test that changes the scene, such as the one clearing ORVA, must do so
        // before its first play().
        if (!started_) start();
        started_ = true;
        // All the inputs are queued before any frame runs, so a press at 19 meets whatever the
        // press at 18 has left running.
        for (const auto& [at, op] : inputs) {
            // The operations are spread over two components: ClockUp goes to the hub, every other
            // name to the sword controller. The std::string makes this a comparison of text,
            // because == on two const char* would compare addresses.
            if (std::string(op) == "ClockUp")
                call_at(at, *hub, op);
            else
                call_at(at, *ctrl, op);
        }
        // Also plays the time after the last input, so delayed effects show up only if `until`
        // lies beyond them: an explosion 2 s after a press at 21 needs at least 23.
        run_until(until);
    }
    // Walk in at 0, set at 1, transform at 6, begin the cast-off at 8, arm at 13; quiet
    // until `quiet_until`.
    void armed(double quiet_until) {
        // The last frame played is one before `quiet_until`, so the caller can still queue an
        // input at exactly that time. armed(18) stops at frame 2159 and leaves frame 2160 free for
        // a press at 18. The value must lie after 13, or the arming press is not reached.
        play({{0, "NettrakSelecter"},
              {1, "NettrakStandby"},
              {6, "NettrakStandby"},
              {8, "NettrakTailSelecter"},
              {13, "NettrakHandle"}},
             quiet_until - 1.0 / 120);
    }
    // Armed, then the tail cocked at 18 and pulled at 19.
    void charged(double quiet_until) {
        // Runs up to the frame before 18, so the cocking press can land on 18 itself. The arming
        // lights have finished by then, as their last step comes at 17.
        armed(18);
        // Two presses are needed: the one at 18 cocks the tail, the one at 19 pulls it and starts
        // the charge. The charge's lightning runs from 19.25 to 20.25, so a `quiet_until` of 21
        // leaves it behind.
        play({{18, "NettrakTailSelecter"}, {19, "NettrakTailSelecter"}}, quiet_until - 1.0 / 120);
    }
    // Gives the frame number of the first matching effect at or after `from`, or -1 when there is
    // none, which no expected frame equals. The effect's value is not compared, so for
    // button.enabled the caller has to pick `from` to skip the change it does not want.
    std::int64_t frame_of(const std::string& kind, const std::string& target, double from = 0) const {
        // Effects hold their kind as a value, not text, so the name is converted once before the
        // search.
        const auto k = ts::testing::kind_named(kind);
        // Takes the first match in the order of the trace. The small margin on `from` keeps an
        // effect whose time falls a rounding error below it. A target may be given without its
        // Canvas/Nettrak/ or Canvas/Orva/ prefix, while objects created at the root, such as
        // VormExplosionSoundClone, match by their bare name.
        for (const auto& e : effects())
            if (e.time >= from - 1e-6 && e.kind == k &&
                (e.target == "Canvas/Nettrak/" + target || e.target == "Canvas/Orva/" + target || e.target == target))
                return e.frame;
        return -1;
    }
    // False again for each test, because the test library builds a new fixture object every time.
    bool started_ = false;
};

// A function in spite of its constant-like name: it gives the five lines that a tail press or a
// finisher slash puts at the head of its frame. The blade lights are shown and then hidden within
// that frame, and both steps are in the trace, so both are expected. A plain slash does not
// produce these lines.
const Lines kResetLight(double t) {
    char s[16];
    // Three decimals, as in the timeline's own lines, because the comparison is on text: 18.5 has
    // to become "18.500".
    std::snprintf(s, sizeof s, "%.3f", t);
    const std::string at(s);
    return {at + " hide CastOffLightingHeader", at + " show BladeLighting", at + " show BladeLightingBack",
            at + " hide BladeLighting", at + " hide BladeLightingBack"};
}

// Chains the blocks in the order given. The order matters even inside one frame, since the result
// is compared with the trace line by line.
Lines join(std::initializer_list<Lines> parts) {
    Lines out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Follows one full pass through the states: walk-in, standby, transformation, cast-off, arming,
// cocking, charging, finisher. The whole trace is compared, so an added, missing or reordered
// effect fails the test even when the frame checks at the end still hold.
TEST_F(NettrakTest, TheWholeRoadFromWalkingInToTheSlashFinisher) {
    // Covers every press up to the pull at 19 and leaves frame 2520 free for the finisher.
    charged(21);
    // Running to 26 passes the explosion at 23 by 3 s, so a second explosion or a late light in
    // that time would appear in the trace.
    play({{21, "NettrakHandle"}}, 26);
    // No time limits are given, so the comparison starts with the hub's log line at time 0. Steps
    // from different presses interleave: the lights at 14 belong to the transformation at 6, not
    // to the arming at 13, and sit between the arming's own steps.
    EXPECT_EQ(timeline(), join({{
                                    "0.000 log.info Canvas/Orva เจอ Bloom แล้ว",
                                    // walking in
                                    "0.000 anim NettrakLeg1 Nettrak Leg 1",
                                    "0.000 anim NettrakLeg2 Nettrak Leg 2",
                                    "0.000 anim NettrakLeg3 Nettrak Leg 3",
                                    "0.000 anim NettrakLeg4 Nettrak Leg 4",
                                    "0.000 anim NettrakTail Nettrak Tail",
                                    "0.000 button.enabled NettrakPellixTailButton false",
                                    // set on the sword; the gadget button comes back 4 s later
                                    "1.000 show NettrakFendra",
                                    "1.000 anim NettrakPellix Nettrak Pellix Standby",
                                    "1.000 anim NettrakFendra Nettrak Fendra Standby",
                                    "1.000 sound.play NettrakStandy",
                                    "1.000 button.enabled NettrakPellixButton false",
                                    "4.800 hide WalkingEffect",
                                    "4.800 anim NettrakLeg1 Default",
                                    "4.800 anim NettrakLeg2 Default",
                                    "4.800 anim NettrakLeg3 Default",
                                    "4.800 anim NettrakLeg4 Default",
                                    "4.800 anim NettrakTail Nettrak Tail Set",
                                    "5.000 button.enabled NettrakPellixButton true",
                                    // transformation
                                    "6.000 anim NettrakPellix Nettrak Pellix Henshin",
                                    "6.000 sound.play NettrakHenshin",
                                    "6.000 sound.play Set",
                                    "6.000 anim NettrakPellixEyesLEDAnim LED Start Nettrak Pellix Eye Active",
                                    "6.000 anim NettrakPellixTailLEDAnim LED Start Nettrak Pellix Tail Active",
                                    "6.000 anim NettrakFendraHandleLEDAnim LED Start Nettrak Handle Active",
                                    "6.000 button.enabled NettrakPellixButton false",
                                    "6.000 image.catches NettrakPellixButton false",
                                    "6.000 button.enabled NettrakPellixTailButton true",
                                    "6.000 show WormPanel",
                                    "7.000 show NettrakFendraHandle",
                                    "7.000 hide NettrakFendraHandleDummy",
                                },
                                // cast-off begins at the first tail press: the tail was left cocked
                                kResetLight(8),
                                {
                                    "8.000 sound.play NettrakCassOffStart",
                                    "8.000 button.enabled NettrakFendraHandle false",
                                    "8.000 anim NettrakPellixEyesLEDAnim LED Start Nettrak Pellix Eye Active",
                                    "8.000 anim NettrakPellixTailLEDAnim LED Start Nettrak Pellix Tail Active",
                                    "8.000 anim NettrakFendraHandleLEDAnim LED Start Nettrak Handle Charge",
                                    "8.000 show LoopHeader",
                                    "8.000 anim NettrakTail Nettrak Tail Active",
                                    "8.250 show CastOffLightingHeader",
                                    "8.250 anim BladeLighting Nettrak Blade Lightning Active",
                                    "8.250 anim BladeLightingBack Nettrak Blade Lightning Back Active",
                                    "8.250 show FirstLighting",
                                    "8.250 show SubLighting",
                                    "8.250 anim FirstLightingPoint Cast Off Lightning Active",
                                    "9.250 hide BladeLighting",
                                    "9.250 hide BladeLightingBack",
                                    "9.250 hide FirstLighting",
                                    "9.250 hide SubLighting",
                                    "9.350 show FirstLighting",
                                    "9.350 show SubLighting",
                                    "9.350 anim FirstLightingPoint Cast Off Lightning Active",
                                    "10.350 hide FirstLighting",
                                    "10.350 hide SubLighting",
                                    "10.450 show FirstLighting",
                                    "10.450 show SubLighting",
                                    "10.450 anim FirstLightingPoint Cast Off Lightning Active",
                                    "11.450 hide FirstLighting",
                                    "11.450 hide SubLighting",
                                    "11.550 show FirstLighting",
                                    "11.550 show SubLighting",
                                    "11.550 anim FirstLightingPoint Cast Off Lightning Active",
                                    "12.500 sound.play NettrakCassOffLoop",
                                    // SubLighting is left shown
                                    "12.550 hide FirstLighting",
                                    "12.550 hide CastOffLightingHeader",
                                    "12.550 button.enabled NettrakFendraHandle true",
                                    // arming: no plain slash on this press
                                    "13.000 sound.stop NettrakCassOffLoop",
                                    "13.000 sound.play NettrakCassOff",
                                    "13.000 show ClockUpButton",
                                    "13.000 hide LoopHeader",
                                    "13.000 anim CastOffWave Cast Off Wave",
                                    "13.008 anim NettrakPellixEyesLEDAnim Default",
                                    "13.008 anim NettrakPellixTailLEDAnim Default",
                                    "13.008 anim NettrakFendraHandleLEDAnim Default",
                                    "13.008 hide FirstLighting",
                                    "13.008 hide SubLighting",
                                    // 8 s after the transformation
                                    "14.000 anim NettrakPellixEyesLEDAnim Pellix LED Active",
                                    "14.000 anim NettrakPellixTailLEDAnim Pellix LED Active",
                                    "14.000 anim NettrakFendraHandleLEDAnim Pellix LED Active",
                                    "14.000 anim MaskFormWave Henshin Wave",
                                    // 4 s after arming
                                    "17.000 anim NettrakPellixEyesLEDAnim Pellix LED Active",
                                    "17.000 anim NettrakPellixTailLEDAnim Pellix LED Active",
                                    "17.000 anim NettrakFendraHandleLEDAnim Pellix LED Active",
                                    "17.000 anim PelgrinFormWave Henshin Wave",
                                },
                                // cocking the tail
                                kResetLight(18),
                                {
                                    "18.000 sound.play Set",
                                    "18.000 anim NettrakTail Nettrak Tail Set",
                                    "18.008 anim NettrakPellixEyesLEDAnim Default",
                                    "18.008 anim NettrakPellixTailLEDAnim Default",
                                    "18.008 anim NettrakFendraHandleLEDAnim Default",
                                    "18.008 hide FirstLighting",
                                    "18.008 hide SubLighting",
                                },
                                // charging the slash
                                kResetLight(19),
                                {
                                    "19.000 sound.play NettrakFinisherLoop",
                                    "19.000 anim NettrakPellixEyesLEDAnim LED Start Nettrak Pellix Eye Active",
                                    "19.000 anim NettrakPellixTailLEDAnim LED Start Nettrak Pellix Tail Active",
                                    "19.000 anim NettrakFendraHandleLEDAnim LED Start Nettrak Handle Charge",
                                    "19.000 anim NettrakTail Nettrak Tail Active",
                                    "19.250 show CastOffLightingHeader",
                                    "19.250 show BladeLighting",
                                    "19.250 show BladeLightingBack",
                                    "19.250 anim BladeLighting Nettrak Blade Lightning Active",
                                    "19.250 anim BladeLightingBack Nettrak Blade Lightning Back Active",
                                    "19.250 show FirstLighting",
                                    "19.250 show SubLighting",
                                    "19.250 anim FirstLightingPoint Nettrak Cast Off Lightning Active",
                                    "20.250 hide BladeLighting",
                                    "20.250 hide BladeLightingBack",
                                },
                                // the slash finisher, and one monster explosion 2 s later
                                kResetLight(21),
                                {
                                    "21.000 sound.stop NettrakFinisherLoop",
                                    "21.000 sound.play NettrakFinisherSlash",
                                    "21.000 show FirstLighting",
                                    "21.000 show SubLighting",
                                    "23.000 show VormExplosion",
                                    "23.000 particle.stop VormExplosion",
                                    "23.000 particle.play VormExplosion",
                                    "23.000 create VormExplosionSoundClone",
                                    "23.000 sound.clip VormExplosionSoundClone VormExplosionSound",
                                    "23.000 sound.volume VormExplosionSoundClone VormExplosionSound 1",
                                    "23.000 sound.pitch VormExplosionSoundClone VormExplosionSound 1",
                                    "23.000 sound.blend VormExplosionSoundClone VormExplosionSound 0",
                                    "23.000 sound.play VormExplosionSoundClone VormExplosionSound",
                                }}));
    // To the frame: the lightning steps at 0.25, 1.25, 1.35 ... 4.55 s after the tail.
    EXPECT_EQ(frame_of("button.enabled", "NettrakPellixButton", 2), 600);
    // First flash, 0.25 s after the tail press at 8: 8.25 x 120 = 990.
    EXPECT_EQ(frame_of("show", "FirstLighting", 8), 990);
    // Starting at 9.3 skips the first flash and finds the second at 9.35, which is 9.35 x 120 =
    // 1122.
    EXPECT_EQ(frame_of("show", "FirstLighting", 9.3), 1122);
    EXPECT_EQ(frame_of("sound.play", "NettrakCassOffLoop"), 1500);
    // Starting at 9 skips the disabling at 8 and finds the enabling at 12.55, which is 12.55 x 120
    // = 1506.
    EXPECT_EQ(frame_of("button.enabled", "NettrakFendraHandle", 9), 1506);
    // Arming falls on frame 13 x 120 = 1560; the LEDs go to Default on the frame after it.
    EXPECT_EQ(frame_of("anim", "NettrakPellixEyesLEDAnim", 13), 1561);
    // The finisher's frame, 2520, plus 2 s of 120 frames gives 2760.
    EXPECT_EQ(frame_of("create", "VormExplosionSoundClone"), 21 * 120 + 240);
    EXPECT_EQ(errors(), 0u);
}

// The handle before the cast-off: nothing before the transformation, the plain slash after it.
TEST_F(NettrakTest, HandleBeforeTheCastOff) {
    // The press at 7.5 comes after the handle is shown at 7. Stopping at 7.6 keeps the
    // transformation's later lights at 14 out of the open-ended check below.
    play({{0, "NettrakHandle"}, {1, "NettrakStandby"}, {6, "NettrakStandby"}, {7.5, "NettrakHandle"}}, 7.6);
    // The only line is the hub's, logged without any input, so the press at 0 adds nothing to the
    // trace.
    EXPECT_EQ(timeline(0, 0.5), Lines{"0.000 log.info Canvas/Orva เจอ Bloom แล้ว"});
    EXPECT_EQ(timeline(7.5), Lines{"7.500 sound.play NettrakSlash"});
}

// A tail press before the transformation only cocks the tail.
TEST_F(NettrakTest, TailBeforeTheTransformationOnlyCocks) {
    // NettrakStandby is not called at all, so the gadget is still untransformed at both presses.
    play({{1, "NettrakTailSelecter"}, {2, "NettrakTailSelecter"}}, 3);
    // Starts at 1 to leave out the hub's log line at 0. The second press plays the tail animation
    // but no NettrakFinisherLoop and no lightning, which is how the test tells that no charge
    // began.
    EXPECT_EQ(timeline(1), join({kResetLight(1),
                                 {"1.000 sound.play Set", "1.000 anim NettrakTail Nettrak Tail Set",
                                  "1.008 anim NettrakPellixEyesLEDAnim Default",
                                  "1.008 anim NettrakPellixTailLEDAnim Default",
                                  "1.008 anim NettrakFendraHandleLEDAnim Default", "1.008 hide FirstLighting",
                                  "1.008 hide SubLighting"},
                                 // cocked: NettrakTailActive does nothing while not transformed
                                 kResetLight(2),
                                 {"2.000 anim NettrakTail Nettrak Tail Active"}}));
}

// A second tail press during the cast-off: the lightning header is hidden, the lightning
// runs on and still enables the handle at its end; nothing else happens.
TEST_F(NettrakTest, SecondTailPressDuringTheCastOff) {
    // The press at 9 falls inside the first flash, which lasts from 8.25 to 9.25. Running to 13
    // takes in the enabling of the handle at 12.55.
    play({{1, "NettrakStandby"}, {6, "NettrakStandby"}, {8, "NettrakTailSelecter"}, {9, "NettrakTailSelecter"}}, 13);
    // Looks at the single frame at 9: the reset lines and the tail animation, with neither the Set
    // sound of a cocking nor the sound of a new cast-off.
    EXPECT_EQ(timeline(9, 9), join({kResetLight(9), {"9.000 anim NettrakTail Nettrak Tail Active"}}));
    // The flash begun at 8.25 still ends on its old schedule, so the second press neither stops
    // nor restarts the sequence.
    EXPECT_TRUE(has(9.25, "hide", "Canvas/Nettrak/FirstLighting"));
    // Counts only changes to true, so the disabling at 8 is left out. A sequence restarted at 9
    // would add another enabling at 13.55, or move this one there.
    EXPECT_EQ(times("button.enabled", "Canvas/Nettrak/NettrakFendraHandle", "enabled", true), std::vector<double>{12.55});
    EXPECT_EQ(times("sound.play", "Canvas/Nettrak/NettrakCassOffStart"), std::vector<double>{8});
}

// Checks two states in one run: armed at 14, and cocked but not pulled at 19.
TEST_F(NettrakTest, HandleInTheArmedAndCockedStatesPlaysThePlainSlash) {
    armed(14);
    play({{14, "NettrakHandle"}, {18, "NettrakTailSelecter"}, {19, "NettrakHandle"}}, 20);
    // The arming press at 13 is absent from the list because it makes no plain slash. The extra
    // parentheses keep the macro from splitting the list at its comma.
    EXPECT_EQ(times("sound.play", "Canvas/Nettrak/NettrakSlash"), (std::vector<double>{14, 19}));
    // Cocking alone gives no charge; without the pull the press at 19 must not reach the finisher.
    EXPECT_TRUE(effects("sound.play", "Canvas/Nettrak/NettrakFinisherSlash").empty());
}

// Once fired, the charge is used up: the handle only slashes until the tail is cocked and
// pulled again, which makes the next finisher.
TEST_F(NettrakTest, TheFinisherUsesUpTheCharge) {
    // Presses in turn: finisher at 21, plain slash at 22, cock at 23, pull at 24, finisher at 25.
    // Cocking at 23 falls on the frame of the first explosion.
    charged(21);
    play({{21, "NettrakHandle"}, {22, "NettrakHandle"}, {23, "NettrakTailSelecter"}, {24, "NettrakTailSelecter"},
          {25, "NettrakHandle"}},
         30);
    EXPECT_EQ(times("sound.play", "Canvas/Nettrak/NettrakFinisherSlash"), (std::vector<double>{21, 25}));
    EXPECT_EQ(times("sound.play", "Canvas/Nettrak/NettrakSlash"), std::vector<double>{22});
    // Each finisher brings its own explosion 2 s later, 21 + 2 and 25 + 2, and the tail presses
    // between them do not cancel the first.
    EXPECT_EQ(times("create", "VormExplosionSoundClone"), (std::vector<double>{23, 27}));
}

// During clock-up a press in the armed state slashes and counts one kill through the hub,
// with the hub's slash sound as well.
TEST_F(NettrakTest, ClockUpHandleCountsAKill) {
    // Armed but not charged, so the press gives the plain slash and not the clock-up slash.
    armed(14);
    play({{14.5, "ClockUp"}, {15, "NettrakHandle"}}, 16);
    // The order is fixed: the sword's own NettrakSlash, then the hub's count text, then the hub's
    // NettrakSlashSound. The timeline drops the prefixes, so the two similar sound names are all
    // that tells the sources apart.
    EXPECT_EQ(timeline(15, 15), (Lines{"15.000 sound.play NettrakSlash", "15.000 text KillCountText x 1",
                                       "15.000 sound.play NettrakSlashSound"}));
    EXPECT_EQ(times("sound.play", "Canvas/Orva/ClockUp2ndSound"), std::vector<double>{14.5});
}

// The clock-up slash counts through the hub first (saturating at 10), then forces the
// count to exactly 1 without refreshing the display; it keeps its charge, so every press
// repeats it. The hub turns the 1 into one explosion 1.5 s after clock-over.
TEST_F(NettrakTest, ClockUpSlashForcesTheCountToOne) {
    // Has three stages: fill the count to its limit with plain slashes, make the clock-up slash
    // twice, then end clock-up and see what the hub does with the count.
    armed(14);
    play({{14.5, "ClockUp"}}, 15);
    // These calls take effect at once, with no frame run between them, so the count can be read
    // straight after the loop. Eleven presses are one more than the limit of 10.
    for (int i = 0; i < 11; ++i) call(*ctrl, "NettrakHandle");
    EXPECT_EQ(hub->KillCount, 10);
    EXPECT_EQ(effects("sound.play", "Canvas/Nettrak/NettrakSlash").size(), 11u);
    // The press that finds the count full is silent on the hub's side, while the sword still plays
    // its own slash: 11 sounds there, 10 here.
    EXPECT_EQ(effects("sound.play", "Canvas/Orva/NettrakSlashSound").size(), 10u);
    // Cocks and pulls the tail while clock-up is still on, so the press at 18 is made with a
    // charge.
    play({{16, "NettrakTailSelecter"}, {17, "NettrakTailSelecter"}, {18, "NettrakHandle"}}, 18.2);
    // There is no count text or NettrakSlashSound here because the count is already at 10. The
    // press at 18.5 starts from 1 and has both lines, which shows that the hub is called before
    // the count is forced.
    EXPECT_EQ(timeline(18, 18), join({kResetLight(18),
                                      {"18.000 show FirstLighting", "18.000 show SubLighting",
                                       "18.000 sound.play NettrakFinisherSlashWithClockUp",
                                       "18.000 sound.stop NettrakFinisherLoop", "18.000 show PelgrinSlashUI",
                                       "18.000 hide KillCountPanel"}}));
    // Down from 10, so the ten plain slashes made earlier no longer count towards the explosions.
    EXPECT_EQ(hub->KillCount, 1);
    // A second press without touching the tail, to show that the charge is still there.
    play({{18.5, "NettrakHandle"}}, 18.9);
    // The hub counts from 1 to 2 and writes "x 2"; the sword then sets the count back without a
    // new text, so the display and KillCount differ until the hub next writes.
    EXPECT_EQ(timeline(18.5, 18.5), join({{"18.500 text KillCountText x 2", "18.500 sound.play NettrakSlashSound"},
                                          kResetLight(18.5),
                                          {"18.500 show FirstLighting", "18.500 show SubLighting",
                                           "18.500 sound.play NettrakFinisherSlashWithClockUp",
                                           "18.500 sound.stop NettrakFinisherLoop", "18.500 show PelgrinSlashUI",
                                           "18.500 hide KillCountPanel"}}));
    EXPECT_EQ(hub->KillCount, 1);
    // No explosion of the sword's own, and no plain slash with the charge on.
    EXPECT_EQ(effects("sound.play", "Canvas/Nettrak/NettrakSlash").size(), 11u);
    // During clock-up the charged press uses NettrakFinisherSlashWithClockUp instead, so the
    // ordinary finisher and its explosion 2 s later must not appear.
    EXPECT_TRUE(effects("sound.play", "Canvas/Nettrak/NettrakFinisherSlash").empty());
    // The same operation switches clock-up off again. Running to 25 leaves room for any explosions
    // beyond the expected one.
    play({{19, "ClockUp"}}, 25);
    EXPECT_TRUE(has(19, "hide", "Canvas/Nettrak/PelgrinSlashUI"));
    // Clock-over at 19 plus 1.5 s gives 20.5. Two clock-up slashes were made, yet there is one
    // explosion, because each of them left the count at 1.
    EXPECT_EQ(times("create", "VormExplosionSoundClone"), std::vector<double>{20.5});
    EXPECT_TRUE(has(20.5, "text", "Canvas/Orva/KillCountText", "text", ts::Value("x 0")));
}

// After a clock-up in which the clock-up slash was made, the hub leaves the sword spent:
// the handle does nothing until the tail is cocked and pulled again.
TEST_F(NettrakTest, SpentAfterClockOverUntilTheTailIsCockedAgain) {
    // Clock-up lasts from 21 to 23 with the charged slash at 22 inside it; the press at 25 comes
    // after the hub's explosion at 24.5.
    charged(21);
    play({{21, "ClockUp"}, {22, "NettrakHandle"}, {23, "ClockUp"}, {25, "NettrakHandle"}}, 25.5);
    // Not even the plain slash plays, unlike after an ordinary finisher, where the handle goes on
    // slashing.
    EXPECT_EQ(timeline(25, 25.5), Lines{});
    play({{26, "NettrakTailSelecter"}, {27, "NettrakTailSelecter"}, {28, "NettrakHandle"}}, 31);
    // The slash at 22 is missing from this list because it plays the clock-up sound, so 28 is the
    // first ordinary finisher.
    EXPECT_EQ(times("sound.play", "Canvas/Nettrak/NettrakFinisherSlash"), std::vector<double>{28});
    // The two explosions have different sources: the hub's at 23 + 1.5 = 24.5, and the sword's at
    // 28 + 2 = 30.
    EXPECT_EQ(times("create", "VormExplosionSoundClone"), (std::vector<double>{24.5, 30}));
}

// A charge not fired during clock-up survives the clock-over and fires afterwards.
TEST_F(NettrakTest, AnUnfiredChargeSurvivesClockOver) {
    // The same start as the spent case above, but with no handle press between the two ClockUp
    // calls; that press alone makes the difference.
    charged(21);
    play({{21, "ClockUp"}, {22, "ClockUp"}, {23, "NettrakHandle"}}, 26);
    EXPECT_EQ(times("sound.play", "Canvas/Nettrak/NettrakFinisherSlash"), std::vector<double>{23});
    // Only the finisher's explosion, at 23 + 2. With no kill counted, the clock-over at 22 brings
    // none at 23.5.
    EXPECT_EQ(times("create", "VormExplosionSoundClone"), std::vector<double>{25});
}

// Covers a scene in which the controller's reference to the hub was left unset.
TEST_F(NettrakTest, WithoutTheHubTheHandleIsAContainedFault) {
    // The rig's constructor fills this field, so it is cleared here, before play() starts the
    // scene.
    ctrl->ORVA.reset();
    play({{1, "NettrakHandle"}}, 2);
    // Exactly one error line is expected, naming the component, the operation, the object and the
    // empty field. The run still goes on to 2 after the fault at 1.
    EXPECT_EQ(log_lines("error"),
              Lines{"scene fault in NettrakPellixController.NettrakHandle on Canvas/Nettrak: field ORVA is not set"});
}

}  // namespace
}  // namespace sword_test
