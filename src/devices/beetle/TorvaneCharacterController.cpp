/*
 * Dresses the scene for one character chosen by name and tells the hub who is playing. Character
 * shows the matching objects, then swaps sprites, clips and colours through the helpers and sets
 * one hub flag, which other controllers read to pick their behaviour. The two Torvane looks share
 * one gadget and start its flight here, while the rivals share a single set-up routine that
 * differs by flag, head, tint and a few extras. Nothing here hides an object or clears a flag, so
 * a second call with another name adds to the first choice instead of replacing it.
 */
#include "devices/beetle/TorvaneCharacterController.h"

#include "platform/engine.h"
#include "platform/lightning_effect.h"

void TorvaneCharacterController::bind(ts::Binder<TorvaneCharacterController>& b) {
    TS_FIELD(b, ORVA);
    TS_FIELD(b, TorvaneController);
    TS_FIELD(b, Button3Under);
    TS_FIELD(b, Button2Under);
    TS_FIELD(b, Button1Under);
    TS_FIELD(b, Button3Top);
    TS_FIELD(b, Button2Top);
    TS_FIELD(b, Button1Top);
    TS_FIELD(b, TorvaneBelt);
    TS_FIELD(b, TorvanePellixBody);
    TS_FIELD(b, TorvanePellixTopWing);
    TS_FIELD(b, TorvanePellixUnderWing);
    TS_FIELD(b, TorvanePellixHead);
    TS_FIELD(b, TorvanePellixBodyTop);
    TS_FIELD(b, TorvanePellixHorn);
    TS_FIELD(b, TorvanePellixHornSet);
    TS_FIELD(b, Button3Under_Torvane);
    TS_FIELD(b, Button2Under_Torvane);
    TS_FIELD(b, Button1Under_Torvane);
    TS_FIELD(b, Button3Top_Torvane);
    TS_FIELD(b, Button2Top_Torvane);
    TS_FIELD(b, Button1Top_Torvane);
    TS_FIELD(b, TorvanePellixBody_Torvane);
    TS_FIELD(b, TorvanePellixTopWing_Torvane);
    TS_FIELD(b, TorvanePellixUnderWing_Torvane);
    TS_FIELD(b, TorvanePellixHead_Torvane);
    TS_FIELD(b, TorvanePellixBodyTop_Torvane);
    TS_FIELD(b, TorvanePellixHorn_Torvane);
    TS_FIELD(b, TorvanePellixHornSet_Torvane);
    TS_FIELD(b, Belt_DarkTorvane);
    TS_FIELD(b, Button3Under_DarkTorvane);
    TS_FIELD(b, Button2Under_DarkTorvane);
    TS_FIELD(b, Button1Under_DarkTorvane);
    TS_FIELD(b, Button3Top_DarkTorvane);
    TS_FIELD(b, Button2Top_DarkTorvane);
    TS_FIELD(b, Button1Top_DarkTorvane);
    TS_FIELD(b, TorvanePellixBody_DarkTorvane);
    TS_FIELD(b, TorvanePellixTopWing_DarkTorvane);
    TS_FIELD(b, TorvanePellixUnderWing_DarkTorvane);
    TS_FIELD(b, TorvanePellixHead_DarkTorvane);
    TS_FIELD(b, TorvanePellixBodyTop_DarkTorvane);
    TS_FIELD(b, TorvanePellixHorn_DarkTorvane);
    TS_FIELD(b, TorvanePellixHornSet_DarkTorvane);
    TS_FIELD(b, TorvaneHenshin);
    TS_FIELD(b, DarkTorvaneHenshin);
    TS_FIELD(b, TorvaneTopWing);
    TS_FIELD(b, TorvaneUnderWing);
    TS_FIELD(b, DarkTorvaneTopWing);
    TS_FIELD(b, DarkTorvaneUnderWing);
    TS_FIELD(b, Torvane);
    TS_FIELD(b, Nettrak);
    TS_FIELD(b, Vespral);
    TS_FIELD(b, VespralPellix);
    TS_FIELD(b, TorvanicPellix);
    TS_FIELD(b, ClockUpSound);
    TS_FIELD(b, ClockUpLoopSound);
    TS_FIELD(b, ClockUpOverSound);
    TS_FIELD(b, HyperClockUpSound);
    TS_FIELD(b, HyperClockUpLoopSound);
    TS_FIELD(b, HyperClockUpOverSound);
    TS_FIELD(b, TorvanicHead);
    TS_FIELD(b, VespralStrip);
    TS_FIELD(b, VespralHolder);
    TS_FIELD(b, TorvanicStrip);
    TS_FIELD(b, TorvanicHolder);
    TS_FIELD(b, BrontalHeadSprite);
    TS_FIELD(b, LumethHeadSprite);
    TS_FIELD(b, DunmereHeadSprite);
    TS_FIELD(b, VespralFly);
    TS_FIELD(b, VespralGive);
    TS_FIELD(b, TorvanicFly);
    TS_FIELD(b, TorvanicGive);
    TS_FIELD(b, VespralStrapAnim);
    TS_FIELD(b, TorvanePositionAnim);
    TS_FIELD(b, Rose);
    TS_FIELD(b, TorvaneHenshinWaveLightImg);
    TS_FIELD(b, TorvaneCastOffWaveLightImg);
    TS_FIELD(b, TorvaneHyperCastOffWaveLightImg);
    TS_FIELD(b, VespralCastOffWaveLightImg);
    TS_FIELD(b, lightningObjects);
    TS_FIELD(b, VesprallightningObjects);
    TS_OPERATION(b, Character);
}
TS_REGISTER_COMPONENT(TorvaneCharacterController)

// Names match exactly, case and spaces included; any other text changes nothing.
void TorvaneCharacterController::Character(std::string name) {
    // The tests are separate, but the name does not change between them, so at most one branch
    // runs per call.
    if (name == "Torvane") {
        // The plain look replaces only the gadget sprites: the belt, the transformation clip, the
        // wave colours and the lightning stay as the scene set them.
        Torvane->show();
        // The sprites are matched by position alone, so this list must keep the order of the
        // images array in PutLook. Swapping two entries still compiles but puts each sprite on the
        // wrong part.
        PutLook({&Button3Under_Torvane, &Button2Under_Torvane, &Button1Under_Torvane, &Button3Top_Torvane,
                 &Button2Top_Torvane, &Button1Top_Torvane, &TorvanePellixBody_Torvane, &TorvanePellixTopWing_Torvane,
                 &TorvanePellixUnderWing_Torvane, &TorvanePellixHead_Torvane, &TorvanePellixBodyTop_Torvane,
                 &TorvanePellixHorn_Torvane, &TorvanePellixHornSet_Torvane});
        TorvaneTopWing->show();
        TorvaneUnderWing->show();
        // Starts the gadget's flight and its sounds and switches the horn off, so it comes after
        // the sprites are in place.
        TorvaneController->TorvanePellyx();
        ORVA->Torvane = true;
    }
    if (name == "Dark Torvane") {
        Torvane->show();
        PutLook({&Button3Under_DarkTorvane, &Button2Under_DarkTorvane, &Button1Under_DarkTorvane,
                 &Button3Top_DarkTorvane, &Button2Top_DarkTorvane, &Button1Top_DarkTorvane,
                 &TorvanePellixBody_DarkTorvane, &TorvanePellixTopWing_DarkTorvane,
                 &TorvanePellixUnderWing_DarkTorvane, &TorvanePellixHead_DarkTorvane,
                 &TorvanePellixBodyTop_DarkTorvane, &TorvanePellixHorn_DarkTorvane,
                 &TorvanePellixHornSet_DarkTorvane});
        // The sound source stays the same and only its clip changes, so code that plays this
        // source needs no knowledge of the dark look.
        TorvaneHenshin->set_clip(&*DarkTorvaneHenshin);
        TorvaneBelt->set_sprite(&*Belt_DarkTorvane);
        DarkTorvaneTopWing->show();
        DarkTorvaneUnderWing->show();
        TorvaneController->TorvanePellyx();
        // The same flag as the plain look: code that reads it, such as the choice of the hyper
        // clock-up clip, treats both looks alike.
        ORVA->Torvane = true;
        SetImageColor(255, 200, 0);
        // The first three numbers are the main colour, a pale yellow, and the last three the glow,
        // which repeats the 255, 200, 0 of the waves above.
        SetLightningColor(255, 255, 150, 255, 200, 0);
    }
    if (name == "Nettrak") {
        Nettrak->show();
        ORVA->Nettrak = true;
    }
    if (name == "The Vespral") {
        Vespral->show();
        VespralPellix->show();
        // The rivals leave this flag alone and set their own, which is how the shared wrist
        // controller tells the two modes apart.
        ORVA->Vespral = true;
    }
    // The pointer to member lets one routine set a different hub flag for each rival: this call
    // sets Brontal and tints the cast-off wave 255, 45, 0. The last argument turns on the extras
    // that only Dunmere has.
    if (name == "Brontal") Rival(&OrvaSystem::Brontal, BrontalHeadSprite, 255, 45, 0, false);
    if (name == "Lumeth") Rival(&OrvaSystem::Lumeth, LumethHeadSprite, 0, 255, 180, false);
    if (name == "Dunmere") Rival(&OrvaSystem::Dunmere, DunmereHeadSprite, 0, 255, 48, true);
}

void TorvaneCharacterController::PutLook(const Look& sprites) {
    // The order of this array is the contract for each Look passed in. Index 0 is Button3Under, so
    // the plain look must begin with Button3Under_Torvane, and index 12, the last, is the horn
    // set.
    const std::array<const ts::Ref<ts::Image>*, 13> images{
        &Button3Under,         &Button2Under,      &Button1Under,           &Button3Top,
        &Button2Top,           &Button1Top,        &TorvanePellixBody,      &TorvanePellixTopWing,
        &TorvanePellixUnderWing, &TorvanePellixHead, &TorvanePellixBodyTop, &TorvanePellixHorn,
        &TorvanePellixHornSet};
    // The loop runs over all 13 images, so a Look needs a sprite at each index. Each entry is a
    // pointer to a reference: the first star reaches the reference, the second the sprite, and the
    // ampersand gives set_sprite its address.
    for (std::size_t i = 0; i < images.size(); ++i) (*images[i])->set_sprite(&**sprites[i]);
}

// The rivals wear the Torvanic gadget on the Vespral gadget's strap.
void TorvaneCharacterController::Rival(bool OrvaSystem::*flag, const ts::Ref<ts::Sprite>& head, int r, int g, int b,
                                       bool dunmere) {
    // The Vespral object is shown for its strap, while the Torvanic gadget is shown in place of
    // the Vespral one, which this routine does not touch.
    Vespral->show();
    TorvanicPellix->show();
    (*ORVA).*flag = true;
    TorvanicHead->set_sprite(&*head);
    VespralStrip->set_sprite(&*TorvanicStrip);
    VespralHolder->set_sprite(&*TorvanicHolder);
    // Dunmere alone gets the hyper clips for clock-up; for the other two rivals the sources keep
    // the clips they have.
    if (dunmere) {
        ClockUpSound->set_clip(&*HyperClockUpSound);
        ClockUpLoopSound->set_clip(&*HyperClockUpLoopSound);
        ClockUpOverSound->set_clip(&*HyperClockUpOverSound);
    }
    // Only the wave takes the rival's own tint. The lightning below is the same for all three, a
    // white core with a blue glow.
    VespralSetImageColor(r, g, b);
    VespralSetLightningColor(255, 255, 255, 0, 28, 255);
    // As with the clock-up sounds, the clips are swapped and the sources kept, so the wrist
    // controller can play its sources without asking which gadget is worn.
    VespralFly->set_clip(&*TorvanicFly);
    VespralGive->set_clip(&*TorvanicGive);
    TorvanePositionAnim->play("Torvanic Position Set");
    VespralStrapAnim->play("Torvanic Strap Set");
    if (dunmere) Rose->show();
}

// The three Torvane waves are tinted together or not at all.
void TorvaneCharacterController::SetImageColor(int r, int g, int b) {
    if (!TorvaneHenshinWaveLightImg || !TorvaneCastOffWaveLightImg || !TorvaneHyperCastOffWaveLightImg) return;
    const ts::Color c = ts::Color::from_bytes(r, g, b);
    TorvaneHenshinWaveLightImg->set_color(c);
    TorvaneCastOffWaveLightImg->set_color(c);
    TorvaneHyperCastOffWaveLightImg->set_color(c);
}

void TorvaneCharacterController::VespralSetImageColor(int r, int g, int b) {
    // A missing image skips only this tint; Rival still goes on to the lightning, the clips and
    // the positions.
    if (VespralCastOffWaveLightImg) VespralCastOffWaveLightImg->set_color(ts::Color::from_bytes(r, g, b));
}

void TorvaneCharacterController::SetLightningColor(int r, int g, int b, int glowR, int glowG, int glowB) {
    // Each list has its own wrapper, so tinting the Torvane lightning leaves the wrist gadget's
    // lightning unchanged, and the reverse.
    TintLightning(lightningObjects, ts::Color::from_bytes(r, g, b), ts::Color::from_bytes(glowR, glowG, glowB));
}

void TorvaneCharacterController::VespralSetLightningColor(int r, int g, int b, int glowR, int glowG, int glowB) {
    TintLightning(VesprallightningObjects, ts::Color::from_bytes(r, g, b), ts::Color::from_bytes(glowR, glowG, glowB));
}

// Empty entries are skipped like objects without a lightning effect, so one bad entry
// cannot stop the rest of the character set-up.
void TorvaneCharacterController::TintLightning(const ts::List<ts::Ref<ts::Object>>& objects, ts::Color main,
                                               ts::Color glow) {
    for (const auto& entry : objects) {
        ts::Object* o = entry.find();
        if (!o) continue;
        // Both colours are set together on each effect found, so an effect does not keep an old
        // glow around a new core. An empty list simply does nothing.
        if (auto* lightning = o->find_component<ts::LightningEffect>()) {
            lightning->set_main_color(main);
            lightning->set_glow_color(glow);
        }
    }
}
