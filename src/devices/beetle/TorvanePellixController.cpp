/*
 * Takes the gadget from flight to the hand, to the belt, and through cast-off to the finisher, one
 * step per press. MoveHenshin handles the catch and the transformation, then HornActive takes over
 * and moves between transformed, half cast-off and cast-off, where the three number flags decide
 * what the horn does. Each step changes its flags at once and leaves the delayed sounds and lights
 * to sequences, so input never waits for an effect. Nothing here sets IsFly, so it must already be
 * true when the first catch is pressed.
 */
#include "devices/beetle/TorvanePellixController.h"

#include "platform/engine.h"
#include "platform/image.h"

void TorvanePellixController::bind(ts::Binder<TorvanePellixController>& b) {
    TS_FIELD(b, ORVA);
    TS_FIELD(b, IsFly);
    TS_FIELD(b, IsCatch);
    TS_FIELD(b, IsHenshin);
    TS_FIELD(b, IsHalfCastOff);
    TS_FIELD(b, IsCastOff);
    TS_FIELD(b, IsOne);
    TS_FIELD(b, IsTwo);
    TS_FIELD(b, IsThree);
    TS_FIELD(b, IsPelgrinKick);
    TS_FIELD(b, TorvaniPellixMain);
    TS_FIELD(b, TorvaneHenshin);
    TS_FIELD(b, TorvaneCastOffStart);
    TS_FIELD(b, TorvaneCastOffLoop);
    TS_FIELD(b, TorvaneCastOff);
    TS_FIELD(b, TorvaneOneSound);
    TS_FIELD(b, TorvaneTwoSound);
    TS_FIELD(b, TorvaneThreeSound);
    TS_FIELD(b, Set);
    TS_FIELD(b, TorvanePelgrinKick);
    TS_FIELD(b, TorvanePelgrinKickVoice);
    TS_FIELD(b, TorvaneFlyingSound);
    TS_FIELD(b, TorvaneActiveSound);
    TS_FIELD(b, TorvaneCatchSound);
    TS_FIELD(b, PutOn);
    TS_FIELD(b, TorvaneBelt);
    TS_FIELD(b, TorvaneWingLightTop);
    TS_FIELD(b, TorvaneWingLightUnder);
    TS_FIELD(b, TorvaneHenshinButton);
    TS_FIELD(b, TorvaneHorn);
    TS_FIELD(b, TorvaneOne);
    TS_FIELD(b, TorvaneTwo);
    TS_FIELD(b, TorvaneThree);
    TS_FIELD(b, TorvaneHornCloseAnim);
    TS_FIELD(b, TorvaneHornOpenAnim);
    TS_FIELD(b, TorvaneHeadAnim);
    TS_FIELD(b, TorvaneLED);
    TS_FIELD(b, TorvaneLEDLeft);
    TS_FIELD(b, TorvaneLEDCenter);
    TS_FIELD(b, TorvaneTopWingAnim);
    TS_FIELD(b, TorvaneUnderWingAnim);
    TS_FIELD(b, CastOffWave);
    TS_FIELD(b, HenshinWave);
    TS_FIELD(b, PelgrinFormWave);
    TS_FIELD(b, HyperButton);
    TS_FIELD(b, CastOffLightingHeader);
    TS_FIELD(b, TorvaneCastOffLight1);
    TS_FIELD(b, TorvaneCastOffLight2);
    TS_FIELD(b, TorvaneCastOffLight3);
    TS_FIELD(b, TorvaneCastOffLeftLight);
    TS_FIELD(b, TorvaneCastOffRightLight);
    TS_FIELD(b, TorvaneCastOffHandLeftLight);
    TS_FIELD(b, TorvaneCastOffHandRightLight);
    TS_FIELD(b, TorvanePelgrinKickLight1);
    TS_FIELD(b, TorvanePelgrinKickLight2);
    TS_OPERATION(b, TorvanePellyx);
    TS_OPERATION(b, MoveHenshin);
    TS_OPERATION(b, HornActive);
    TS_OPERATION(b, One);
    TS_OPERATION(b, Two);
    TS_OPERATION(b, Three);
}
TS_REGISTER_COMPONENT(TorvanePellixController)

void TorvanePellixController::TorvanePellyx() {
    // The horn stays off during the flight and the catch; MoveHenshin turns it on when the gadget
    // goes to the belt.
    TorvaneHorn->set_enabled(false);
    TorvaniPellixMain->play("Torvane Pellix Move");
    TorvaneActiveSound->play();
    // Keeps sounding past the catch press until CatchTorvanePellix stops it two seconds later.
    TorvaneFlyingSound->play();
}

void TorvanePellixController::MoveHenshin() {
    // The else keeps one press to one step: the press that sets IsCatch cannot also run the
    // transformation. Once both flags are false, a call does nothing.
    if (IsFly) {
        TorvaniPellixMain->play("Torvane Pellix Set");
        TorvaneActiveSound->play();
        TorvaneCatchSound->play();
        // The flags change now, not when CatchTorvanePellix ends, so a second press within its two
        // seconds already starts the transformation.
        IsFly = false;
        IsCatch = true;
        start_sequence("CatchTorvanePellix", CatchTorvanePellix());
    } else if (IsCatch) {
        start_sequence("HenshinSetDelay", HenshinSetDelay());
        TorvaniPellixMain->play("Torvane Pellix Move To Belt");
        TorvaneHenshin->play();
        IsCatch = false;
        IsHenshin = true;
        // Input passes from this button to the horn in the same step that sets IsHenshin, so the
        // horn's first press finds a state it can act on.
        TorvaneHenshinButton->set_enabled(false);
        TorvaneHorn->set_enabled(true);
        ORVA->PunchButtonOn();
        ORVA->WormPanel->show();
        start_sequence("HenshinLight", HenshinLight());
        TorvaneHorn->image().set_catches_touches(true);
    }
}

void TorvanePellixController::HornActive() {
    // The stages are tested in order and joined by else, so a press acts on the stage it found and
    // not on the one it has just set.
    if (IsHenshin) {
        // Half cast-off: the gadget stands by in a loop.
        Set->play();
        TorvaneCastOffStart->play();
        // The full cast-off hides both lights and putting on does not bring them back, so a second
        // round has to show them here before CastOffLightStart plays them.
        TorvaneLEDLeft->object().show();
        TorvaneLEDCenter->object().show();
        TorvaneHornCloseAnim->play("Torvane Half Horn");
        start_sequence("CastOffLightStart", CastOffLightStart());
        start_sequence("CastOffLight", CastOffLight());
        start_sequence("CastOffDelay", CastOffDelay());
        // The loop header marks the standby only: it is shown here and hidden by the next horn
        // press.
        ORVA->LoopHeader->show();
        IsHenshin = false;
        IsHalfCastOff = true;
    } else if (IsHalfCastOff) {
        Set->play();
        TorvaneHornCloseAnim->play("Torvane Half Horn To Open 1");
        TorvaneHornOpenAnim->play("Torvane Horn Open 2");
        TorvaneHeadAnim->play("Torvane Head Open");
        TorvaneLEDLeft->object().hide();
        TorvaneLEDCenter->object().hide();
        // The standby sound is cut before the cast-off sound starts, so the two do not overlap if
        // the player presses early.
        TorvaneCastOffStart->stop();
        TorvaneCastOff->play();
        ORVA->LoopHeader->hide();
        start_sequence("CastOffDelay", CastOffDelay());
        start_sequence("PelgrinFormWaveLight", PelgrinFormWaveLight());
        // Stays true while the finisher is readied and fired; only putting on clears it. That lets
        // the finisher be repeated without a new cast-off.
        IsCastOff = true;
        ORVA->ClockUpButton->object().show();
        TorvaneLED->play("Torvane Cast Off LED");
        TorvaneOne->set_enabled(true);
        TorvaneTwo->set_enabled(true);
        TorvaneThree->set_enabled(true);
        IsHalfCastOff = false;
        HyperButton->object().show();
    } else if (IsCastOff) {
        // The order of the numbers does not matter: One, Three, Two works as well as One, Two,
        // Three. With only one or two of them pressed, none of the branches below match and the
        // horn does nothing, not even a sound.
        const bool all_numbers = IsOne && IsTwo && IsThree;
        if (all_numbers && !IsPelgrinKick) {
            // Ready: the finisher fires on the next press.
            Set->play();
            start_sequence("PelgrinKickVoice", PelgrinKickVoice());
            HornCloseSet();
            // The number flags stay set, so the next press fails the first test and reaches the
            // firing branch.
            IsPelgrinKick = true;
            CastOffLightingHeader->hide();
            TorvanePelgrinKickLight1->object().hide();
            TorvanePelgrinKickLight2->object().hide();
            log_info("Ready Kick");
        } else if (IsPelgrinKick && all_numbers) {
            Set->play();
            TorvanePelgrinKick->play();
            TorvaneHornCloseAnim->play("Torvane Horn Open 1");
            TorvaneHornOpenAnim->play("Torvane Horn Open 2");
            TorvaneHeadAnim->play("Torvane Head Open");
            // Clearing all four flags returns to the state just after cast-off. Another finisher
            // needs all three numbers again, while a horn press with no number puts the mask form
            // back on.
            IsOne = false;
            IsTwo = false;
            IsThree = false;
            IsPelgrinKick = false;
            TorvaneLED->play("Torvane Pelgrin Kick LED");
            start_sequence("PelgrinKickLight", PelgrinKickLight());
            start_sequence("WormExplosion", WormExplosion());
            log_info("Pelgrin Kick");
        } else if (!IsOne && !IsTwo && !IsThree && !IsPelgrinKick) {
            // Put on: back to the transformed state.
            Set->play();
            PutOn->play();
            HornCloseSet();
            // The next horn press starts again from the half cast-off. IsCastOff must be cleared
            // along with this, because exactly one stage should hold at a time.
            IsHenshin = true;
            IsThree = false;
            IsHalfCastOff = false;
            IsCastOff = false;
            IsOne = false;
            IsTwo = false;
        }
    }
}

// The first state goes to the horn-open player and the second to the horn-close one.
void TorvanePellixController::HornCloseSet() {
    // Shared by the ready step and putting on, which look the same at the horn and differ only in
    // their flags and sounds.
    TorvaneHornOpenAnim->play("Torvane Horn Close 1");
    TorvaneHornCloseAnim->play("Torvane Horn Close 2");
    TorvaneHeadAnim->play("Torvane Head Close");
    TorvaneLED->play("Set LED");
}

// The number buttons test no flag: a press always sounds and lights.
void TorvanePellixController::One() {
    // A flag, not a count: pressing the same number twice leaves it true and brings the finisher
    // no closer. HornActive reads it at the next horn press.
    IsOne = true;
    TorvaneOneSound->play();
    TorvaneLED->play("One LED");
}

void TorvanePellixController::Two() {
    IsTwo = true;
    TorvaneTwoSound->play();
    // The three numbers play on one light player, so it shows the latest press and not which
    // numbers are already set.
    TorvaneLED->play("Two LED");
}

void TorvanePellixController::Three() {
    IsThree = true;
    TorvaneThreeSound->play();
    TorvaneLED->play("Three LED");
}

// The timed sequences read no flag: their effects land in whatever state the gadget
// has reached by then.

ts::Sequence TorvanePellixController::CatchTorvanePellix() {
    // The wait leaves the catch movement time to run before the belt appears, the flying sound
    // stops and the wings close.
    co_await ts::wait_seconds(2);
    TorvaneBelt->show();
    TorvaneFlyingSound->stop();
    TorvaneWingLightTop->hide();
    TorvaneWingLightUnder->hide();
    TorvaneTopWingAnim->play("Torvane Close Wing Top");
    TorvaneUnderWingAnim->play("Torvane Close Wing Under");
}

ts::Sequence TorvanePellixController::HenshinSetDelay() {
    // The short delay puts the set sound just after the start of the move to the belt.
    co_await ts::wait_seconds(0.15);
    Set->play();
}

ts::Sequence TorvanePellixController::HenshinLight() {
    co_await ts::wait_seconds(0.3);
    TorvaneLEDLeft->play("Torvane Henshin Light");
    co_await ts::wait_seconds(0.3);
    TorvaneLEDCenter->play("Torvane Henshin Light");
    // Brings the total to 0.3 + 0.3 + 7.4 = 8 seconds after the press, when the wave plays and
    // both lights change to their active state. A change to one of the earlier waits moves this
    // moment too.
    co_await ts::wait_seconds(7.4);
    HenshinWave->play("Cast Off Wave");
    TorvaneLEDLeft->play("Pellix LED Active");
    TorvaneLEDCenter->play("Pellix LED Active");
}

ts::Sequence TorvanePellixController::CastOffLightStart() {
    // The same stagger as at the transformation, left at 0.3 seconds and centre at 0.6, but
    // without a wave at the end.
    co_await ts::wait_seconds(0.3);
    TorvaneLEDLeft->play("Torvane Henshin Light");
    co_await ts::wait_seconds(0.3);
    TorvaneLEDCenter->play("Torvane Henshin Light");
}

ts::Sequence TorvanePellixController::CastOffLight() {
    // Counted from the half cast-off press, the side lights show at 0.25 seconds, the first pair
    // replaces them at 2.25, the third light replaces the pair at 4.85, and everything is hidden
    // at 9.35.
    co_await ts::wait_seconds(0.25);
    CastOffLightingHeader->show();
    TorvaneCastOffLeftLight->object().show();
    TorvaneCastOffRightLight->object().show();
    TorvaneCastOffLeftLight->play("Torvane Cast Off Left Light");
    TorvaneCastOffRightLight->play("Torvane Cast Off Right Light");
    co_await ts::wait_seconds(2);
    TorvaneCastOffLeftLight->object().hide();
    TorvaneCastOffRightLight->object().hide();
    TorvaneCastOffLight1->show();
    TorvaneCastOffLight2->show();
    TorvaneCastOffHandLeftLight->play("Torvane Cast Off Start Left Light 1");
    TorvaneCastOffHandRightLight->play("Torvane Cast Off Start Right Light 2");
    co_await ts::wait_seconds(2.6);
    TorvaneCastOffLight1->hide();
    TorvaneCastOffLight2->hide();
    TorvaneCastOffLight3->show();
    co_await ts::wait_seconds(2);
    // Shown again: an overlapping run may have hidden it in between.
    TorvaneCastOffLight3->show();
    co_await ts::wait_seconds(1);
    TorvaneCastOffLight3->show();
    co_await ts::wait_seconds(1.5);
    TorvaneCastOffLight3->hide();
    // The finisher lights use this header as well, so a change to these waits also moves the
    // moment when the header is hidden for them.
    CastOffLightingHeader->hide();
}

ts::Sequence TorvanePellixController::CastOffDelay() {
    // Runs after both the half and the full cast-off press, so each of them plays the loop sound
    // six seconds later.
    co_await ts::wait_seconds(6);
    TorvaneCastOffLoop->play();
}

ts::Sequence TorvanePellixController::PelgrinFormWaveLight() {
    // Two waves follow the full cast-off press, the first at 1.8 seconds and the second at 3.8.
    co_await ts::wait_seconds(1.8);
    CastOffWave->play("Cast Off Wave");
    co_await ts::wait_seconds(2);
    PelgrinFormWave->play("Henshin Wave");
}

ts::Sequence TorvanePellixController::PelgrinKickVoice() {
    // Lets the set sound and the closing horn come first; the voice then follows the ready press
    // by 1.5 seconds.
    co_await ts::wait_seconds(1.5);
    TorvanePelgrinKickVoice->play();
}

// The finisher lights stay shown until the next ready step hides them.
ts::Sequence TorvanePellixController::PelgrinKickLight() {
    co_await ts::wait_seconds(0.2);
    // The ready step hid the header as well as the two lights, so all three have to be shown
    // before the clips play.
    CastOffLightingHeader->show();
    TorvanePelgrinKickLight1->object().show();
    TorvanePelgrinKickLight2->object().show();
    TorvanePelgrinKickLight1->play("Torvane Pelgrin Kick Light");
    TorvanePelgrinKickLight2->play("Torvane Pelgrin Kick Light");
}

ts::Sequence TorvanePellixController::WormExplosion() {
    // The explosion is timed from the firing press, whose flags are cleared long before it lands,
    // so the player may already be entering the next numbers.
    co_await ts::wait_seconds(7.3);
    ORVA->WormExplosion();
}
