/*
 * Dresses the scene for a character chosen by name. Character shows that character's objects, puts
 * its sprites, clips and colours into shared images and sound sources, and sets the flag on the
 * hub by which the gadget controllers choose their behaviour. PutLook swaps the beetle gadget's
 * parts, Rival covers what the three rivals share, and the tint helpers recolour waves and
 * lightning. Nothing is hidden or cleared again, so a second call with another name adds to the
 * first instead of replacing it.
 */
#include "devices/beetle/TorvaneCharacterController.h"

#include "platform/engine.h"
#include "platform/lightning_effect.h"

void TorvaneCharacterController::bind(ts::Binder<TorvaneCharacterController>& b) {
    b.field("ORVA", &TorvaneCharacterController::ORVA);
    b.field("TorvaneController", &TorvaneCharacterController::TorvaneController);
    // The part names without a suffix are the images in the scene. Those ending in _Torvane or
    // _DarkTorvane are the sprites that PutLook places on them.
    b.field("Button3Under", &TorvaneCharacterController::Button3Under);
    b.field("Button2Under", &TorvaneCharacterController::Button2Under);
    b.field("Button1Under", &TorvaneCharacterController::Button1Under);
    b.field("Button3Top", &TorvaneCharacterController::Button3Top);
    b.field("Button2Top", &TorvaneCharacterController::Button2Top);
    b.field("Button1Top", &TorvaneCharacterController::Button1Top);
    b.field("TorvaneBelt", &TorvaneCharacterController::TorvaneBelt);
    b.field("TorvanePellixBody", &TorvaneCharacterController::TorvanePellixBody);
    b.field("TorvanePellixTopWing", &TorvaneCharacterController::TorvanePellixTopWing);
    b.field("TorvanePellixUnderWing", &TorvaneCharacterController::TorvanePellixUnderWing);
    b.field("TorvanePellixHead", &TorvaneCharacterController::TorvanePellixHead);
    b.field("TorvanePellixBodyTop", &TorvaneCharacterController::TorvanePellixBodyTop);
    b.field("TorvanePellixHorn", &TorvaneCharacterController::TorvanePellixHorn);
    b.field("TorvanePellixHornSet", &TorvaneCharacterController::TorvanePellixHornSet);
    b.field("Button3Under_Torvane", &TorvaneCharacterController::Button3Under_Torvane);
    b.field("Button2Under_Torvane", &TorvaneCharacterController::Button2Under_Torvane);
    b.field("Button1Under_Torvane", &TorvaneCharacterController::Button1Under_Torvane);
    b.field("Button3Top_Torvane", &TorvaneCharacterController::Button3Top_Torvane);
    b.field("Button2Top_Torvane", &TorvaneCharacterController::Button2Top_Torvane);
    b.field("Button1Top_Torvane", &TorvaneCharacterController::Button1Top_Torvane);
    b.field("TorvanePellixBody_Torvane", &TorvaneCharacterController::TorvanePellixBody_Torvane);
    b.field("TorvanePellixTopWing_Torvane", &TorvaneCharacterController::TorvanePellixTopWing_Torvane);
    b.field("TorvanePellixUnderWing_Torvane", &TorvaneCharacterController::TorvanePellixUnderWing_Torvane);
    b.field("TorvanePellixHead_Torvane", &TorvaneCharacterController::TorvanePellixHead_Torvane);
    b.field("TorvanePellixBodyTop_Torvane", &TorvaneCharacterController::TorvanePellixBodyTop_Torvane);
    b.field("TorvanePellixHorn_Torvane", &TorvaneCharacterController::TorvanePellixHorn_Torvane);
    b.field("TorvanePellixHornSet_Torvane", &TorvaneCharacterController::TorvanePellixHornSet_Torvane);
    // Only the dark look has a belt sprite of its own; the plain one leaves the belt as the scene
    // has it.
    b.field("Belt_DarkTorvane", &TorvaneCharacterController::Belt_DarkTorvane);
    b.field("Button3Under_DarkTorvane", &TorvaneCharacterController::Button3Under_DarkTorvane);
    b.field("Button2Under_DarkTorvane", &TorvaneCharacterController::Button2Under_DarkTorvane);
    b.field("Button1Under_DarkTorvane", &TorvaneCharacterController::Button1Under_DarkTorvane);
    b.field("Button3Top_DarkTorvane", &TorvaneCharacterController::Button3Top_DarkTorvane);
    b.field("Button2Top_DarkTorvane", &TorvaneCharacterController::Button2Top_DarkTorvane);
    b.field("Button1Top_DarkTorvane", &TorvaneCharacterController::Button1Top_DarkTorvane);
    b.field("TorvanePellixBody_DarkTorvane", &TorvaneCharacterController::TorvanePellixBody_DarkTorvane);
    b.field("TorvanePellixTopWing_DarkTorvane", &TorvaneCharacterController::TorvanePellixTopWing_DarkTorvane);
    b.field("TorvanePellixUnderWing_DarkTorvane", &TorvaneCharacterController::TorvanePellixUnderWing_DarkTorvane);
    b.field("TorvanePellixHead_DarkTorvane", &TorvaneCharacterController::TorvanePellixHead_DarkTorvane);
    b.field("TorvanePellixBodyTop_DarkTorvane", &TorvaneCharacterController::TorvanePellixBodyTop_DarkTorvane);
    b.field("TorvanePellixHorn_DarkTorvane", &TorvaneCharacterController::TorvanePellixHorn_DarkTorvane);
    b.field("TorvanePellixHornSet_DarkTorvane", &TorvaneCharacterController::TorvanePellixHornSet_DarkTorvane);
    b.field("TorvaneHenshin", &TorvaneCharacterController::TorvaneHenshin);
    b.field("DarkTorvaneHenshin", &TorvaneCharacterController::DarkTorvaneHenshin);
    b.field("TorvaneTopWing", &TorvaneCharacterController::TorvaneTopWing);
    b.field("TorvaneUnderWing", &TorvaneCharacterController::TorvaneUnderWing);
    b.field("DarkTorvaneTopWing", &TorvaneCharacterController::DarkTorvaneTopWing);
    b.field("DarkTorvaneUnderWing", &TorvaneCharacterController::DarkTorvaneUnderWing);
    b.field("Torvane", &TorvaneCharacterController::Torvane);
    b.field("Nettrak", &TorvaneCharacterController::Nettrak);
    b.field("Vespral", &TorvaneCharacterController::Vespral);
    b.field("VespralPellix", &TorvaneCharacterController::VespralPellix);
    b.field("TorvanicPellix", &TorvaneCharacterController::TorvanicPellix);
    b.field("ClockUpSound", &TorvaneCharacterController::ClockUpSound);
    b.field("ClockUpLoopSound", &TorvaneCharacterController::ClockUpLoopSound);
    b.field("ClockUpOverSound", &TorvaneCharacterController::ClockUpOverSound);
    b.field("HyperClockUpSound", &TorvaneCharacterController::HyperClockUpSound);
    b.field("HyperClockUpLoopSound", &TorvaneCharacterController::HyperClockUpLoopSound);
    b.field("HyperClockUpOverSound", &TorvaneCharacterController::HyperClockUpOverSound);
    b.field("TorvanicHead", &TorvaneCharacterController::TorvanicHead);
    b.field("VespralStrip", &TorvaneCharacterController::VespralStrip);
    b.field("VespralHolder", &TorvaneCharacterController::VespralHolder);
    b.field("TorvanicStrip", &TorvaneCharacterController::TorvanicStrip);
    b.field("TorvanicHolder", &TorvaneCharacterController::TorvanicHolder);
    b.field("BrontalHeadSprite", &TorvaneCharacterController::BrontalHeadSprite);
    b.field("LumethHeadSprite", &TorvaneCharacterController::LumethHeadSprite);
    b.field("DunmereHeadSprite", &TorvaneCharacterController::DunmereHeadSprite);
    b.field("VespralFly", &TorvaneCharacterController::VespralFly);
    b.field("VespralGive", &TorvaneCharacterController::VespralGive);
    b.field("TorvanicFly", &TorvaneCharacterController::TorvanicFly);
    b.field("TorvanicGive", &TorvaneCharacterController::TorvanicGive);
    b.field("VespralStrapAnim", &TorvaneCharacterController::VespralStrapAnim);
    b.field("TorvanePositionAnim", &TorvaneCharacterController::TorvanePositionAnim);
    b.field("Rose", &TorvaneCharacterController::Rose);
    b.field("TorvaneHenshinWaveLightImg", &TorvaneCharacterController::TorvaneHenshinWaveLightImg);
    b.field("TorvaneCastOffWaveLightImg", &TorvaneCharacterController::TorvaneCastOffWaveLightImg);
    b.field("TorvaneHyperCastOffWaveLightImg", &TorvaneCharacterController::TorvaneHyperCastOffWaveLightImg);
    b.field("VespralCastOffWaveLightImg", &TorvaneCharacterController::VespralCastOffWaveLightImg);
    // Two separate lists, so that tinting the lightning of one gadget does not touch the other's.
    b.field("lightningObjects", &TorvaneCharacterController::lightningObjects);
    b.field("VesprallightningObjects", &TorvaneCharacterController::VesprallightningObjects);
    b.operation("Character", &TorvaneCharacterController::Character);
}
TS_REGISTER_COMPONENT(TorvaneCharacterController)

// Names match exactly, case and spaces included; any other text changes nothing.
void TorvaneCharacterController::Character(std::string name) {
    // The tests are separate, but a name can equal only one of the strings, so at most one branch
    // runs.
    if (name == "Torvane") {
        Torvane->show();
        // The order of this list is what ties a sprite to its part: the first goes to
        // Button3Under, the seventh to TorvanePellixBody. All entries have the same type, so the
        // compiler does not notice two that are swapped.
        PutLook({&Button3Under_Torvane, &Button2Under_Torvane, &Button1Under_Torvane, &Button3Top_Torvane,
                 &Button2Top_Torvane, &Button1Top_Torvane, &TorvanePellixBody_Torvane, &TorvanePellixTopWing_Torvane,
                 &TorvanePellixUnderWing_Torvane, &TorvanePellixHead_Torvane, &TorvanePellixBodyTop_Torvane,
                 &TorvanePellixHorn_Torvane, &TorvanePellixHornSet_Torvane});
        TorvaneTopWing->show();
        TorvaneUnderWing->show();
        // Runs before the hub's flag is set, here and in the dark branch, so anything it reads
        // from that flag is still the earlier value.
        TorvaneController->TorvanePellyx();
        ORVA->Torvane = true;
    }
    if (name == "Dark Torvane") {
        Torvane->show();
        // The same part order as in the plain look; a part added to one list has to be added to
        // the other and to PutLook.
        PutLook({&Button3Under_DarkTorvane, &Button2Under_DarkTorvane, &Button1Under_DarkTorvane,
                 &Button3Top_DarkTorvane, &Button2Top_DarkTorvane, &Button1Top_DarkTorvane,
                 &TorvanePellixBody_DarkTorvane, &TorvanePellixTopWing_DarkTorvane,
                 &TorvanePellixUnderWing_DarkTorvane, &TorvanePellixHead_DarkTorvane,
                 &TorvanePellixBodyTop_DarkTorvane, &TorvanePellixHorn_DarkTorvane,
                 &TorvanePellixHornSet_DarkTorvane});
        // The dark look replaces the transformation sound and the belt, which the plain look
        // leaves alone.
        TorvaneHenshin->set_clip(&*DarkTorvaneHenshin);
        TorvaneBelt->set_sprite(&*Belt_DarkTorvane);
        DarkTorvaneTopWing->show();
        DarkTorvaneUnderWing->show();
        TorvaneController->TorvanePellyx();
        // Both looks set the same flag, so code that reads only this flag treats them alike; the
        // hyper gadget, for example, gives both its Torvane clip.
        ORVA->Torvane = true;
        // The waves take the amber 255, 200, 0, and the lightning uses the same amber as its glow
        // around a pale yellow main colour.
        SetImageColor(255, 200, 0);
        SetLightningColor(255, 255, 150, 255, 200, 0);
    }
    // Nothing is recoloured or swapped for this character or the next: their objects are shown as
    // the scene has them.
    if (name == "Nettrak") {
        Nettrak->show();
        ORVA->Nettrak = true;
    }
    if (name == "The Vespral") {
        Vespral->show();
        VespralPellix->show();
        ORVA->Vespral = true;
    }
    // The first argument is a pointer to a member of the hub, which lets one function set a
    // different flag for each rival. The three numbers are the red, green and blue of the cast-off
    // wave, and the last argument turns on the extras of Dunmere.
    if (name == "Brontal") Rival(&OrvaSystem::Brontal, BrontalHeadSprite, 255, 45, 0, false);
    if (name == "Lumeth") Rival(&OrvaSystem::Lumeth, LumethHeadSprite, 0, 255, 180, false);
    if (name == "Dunmere") Rival(&OrvaSystem::Dunmere, DunmereHeadSprite, 0, 255, 48, true);
}

// Takes the sprites by position, one for each of the thirteen gadget parts, and replaces the
// picture on each existing image.
void TorvaneCharacterController::PutLook(const Look& sprites) {
    // This order is the reference that both sprite lists in Character follow. The array holds
    // pointers to the references, so it refers to the members themselves.
    const std::array<const ts::Ref<ts::Image>*, 13> images{
        &Button3Under,         &Button2Under,      &Button1Under,           &Button3Top,
        &Button2Top,           &Button1Top,        &TorvanePellixBody,      &TorvanePellixTopWing,
        &TorvanePellixUnderWing, &TorvanePellixHead, &TorvanePellixBodyTop, &TorvanePellixHorn,
        &TorvanePellixHornSet};
    // The first star follows the pointer to the reference, the second follows the reference to the
    // sprite, and the ampersand takes the sprite's address for the image.
    for (std::size_t i = 0; i < images.size(); ++i) (*images[i])->set_sprite(&**sprites[i]);
}

// The rivals wear the Torvanic gadget on the Vespral gadget's strap.
void TorvaneCharacterController::Rival(bool OrvaSystem::*flag, const ts::Ref<ts::Sprite>& head, int r, int g, int b,
                                       bool dunmere) {
    // The Vespral object is shown here too, as it brings the strap, but with TorvanicPellix in
    // place of VespralPellix.
    Vespral->show();
    TorvanicPellix->show();
    (*ORVA).*flag = true;
    TorvanicHead->set_sprite(&*head);
    // The strap's strip and holder are shared images, so the rivals change their sprites instead
    // of showing other objects.
    VespralStrip->set_sprite(&*TorvanicStrip);
    VespralHolder->set_sprite(&*TorvanicHolder);
    // Dunmere has the hyper clock-up clips from the moment of choice, while the hyper gadget puts
    // such clips in only at its first horn press.
    if (dunmere) {
        ClockUpSound->set_clip(&*HyperClockUpSound);
        ClockUpLoopSound->set_clip(&*HyperClockUpLoopSound);
        ClockUpOverSound->set_clip(&*HyperClockUpOverSound);
    }
    // The wave has the rival's own colour, while the lightning is the same for all three: white
    // with a blue glow.
    VespralSetImageColor(r, g, b);
    VespralSetLightningColor(255, 255, 255, 0, 28, 255);
    // The clips go into the existing sound sources, so code that plays those sources needs no case
    // for the rivals.
    VespralFly->set_clip(&*TorvanicFly);
    VespralGive->set_clip(&*TorvanicGive);
    TorvanePositionAnim->play("Torvanic Position Set");
    VespralStrapAnim->play("Torvanic Strap Set");
    if (dunmere) Rose->show();
}

// The three Torvane waves are tinted together or not at all.
void TorvaneCharacterController::SetImageColor(int r, int g, int b) {
    // A missing image is not treated as an error: the function just returns, and the dark look
    // still goes on to tint its lightning.
    if (!TorvaneHenshinWaveLightImg || !TorvaneCastOffWaveLightImg || !TorvaneHyperCastOffWaveLightImg) return;
    const ts::Color c = ts::Color::from_bytes(r, g, b);
    TorvaneHenshinWaveLightImg->set_color(c);
    TorvaneCastOffWaveLightImg->set_color(c);
    TorvaneHyperCastOffWaveLightImg->set_color(c);
}

void TorvaneCharacterController::VespralSetImageColor(int r, int g, int b) {
    // With a single wave there is nothing to keep in step, so only this reference is checked.
    if (VespralCastOffWaveLightImg) VespralCastOffWaveLightImg->set_color(ts::Color::from_bytes(r, g, b));
}

void TorvaneCharacterController::SetLightningColor(int r, int g, int b, int glowR, int glowG, int glowB) {
    // The first three bytes are the main colour and the last three the glow; both are converted
    // once and then used for the whole list.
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
        // find gives a pointer that can be tested, where following an empty reference directly
        // could not be checked first.
        ts::Object* o = entry.find();
        if (!o) continue;
        // The effect is optional on an object, so the list may hold objects that have none; they
        // keep their look and the loop goes on.
        if (auto* lightning = o->find_component<ts::LightningEffect>()) {
            lightning->set_main_color(main);
            lightning->set_glow_color(glow);
        }
    }
}
