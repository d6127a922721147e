/*
 * Holds what one character switch needs: the scene objects to change, the assets to put on them,
 * and the entry points that do it. Character takes the name of the wanted character, while the
 * private helpers carry the parts that looks have in common. Image and SoundSource fields are
 * things already in the scene; Sprite and Clip fields are the replacements for them. Most
 * replacements are tied to their targets just by matching names, so a new look needs both sides
 * kept in step.
 */
#pragma once
// The character switch: sets a gadget scene up for one of seven characters. It shows
// that character's gadget, re-skins images, swaps clips, tints light waves and
// lightning, sets the character's flag on the hub and, for the Torvane looks, summons
// the Torvane gadget. Nothing it changes is ever undone.
#include <array>
#include <string>

#include "devices/beetle/TorvanePellixController.h"
#include "hub/OrvaSystem.h"
#include "platform/animation_player.h"
#include "platform/image.h"
#include "platform/sound_source.h"

class TorvaneCharacterController : public ts::Component {
    TS_COMPONENT(TorvaneCharacterController)
public:
    // Rival takes a pointer to a bool member of OrvaSystem, which names a member but no object;
    // this reference supplies the hub.
    ts::Ref<OrvaSystem> ORVA;
    ts::Ref<TorvanePellixController> TorvaneController;
    // Six button images here and the seven gadget images from TorvanePellixBody to
    // TorvanePellixHornSet make thirteen, the length of Look. TorvaneBelt stands between them but
    // is outside that count.
    ts::Ref<ts::Image> Button3Under;
    ts::Ref<ts::Image> Button2Under;
    ts::Ref<ts::Image> Button1Under;
    ts::Ref<ts::Image> Button3Top;
    ts::Ref<ts::Image> Button2Top;
    ts::Ref<ts::Image> Button1Top;
    ts::Ref<ts::Image> TorvaneBelt;
    ts::Ref<ts::Image> TorvanePellixBody;
    ts::Ref<ts::Image> TorvanePellixTopWing;
    ts::Ref<ts::Image> TorvanePellixUnderWing;
    ts::Ref<ts::Image> TorvanePellixHead;
    ts::Ref<ts::Image> TorvanePellixBodyTop;
    ts::Ref<ts::Image> TorvanePellixHorn;
    ts::Ref<ts::Image> TorvanePellixHornSet;
    // A full set for one look: 6 button sprites plus 7 gadget sprites, 13 in all. Look's elements
    // share one type, so the compiler accepts two sprites listed in the wrong order.
    ts::Ref<ts::Sprite> Button3Under_Torvane;
    ts::Ref<ts::Sprite> Button2Under_Torvane;
    ts::Ref<ts::Sprite> Button1Under_Torvane;
    ts::Ref<ts::Sprite> Button3Top_Torvane;
    ts::Ref<ts::Sprite> Button2Top_Torvane;
    ts::Ref<ts::Sprite> Button1Top_Torvane;
    ts::Ref<ts::Sprite> TorvanePellixBody_Torvane;
    ts::Ref<ts::Sprite> TorvanePellixTopWing_Torvane;
    ts::Ref<ts::Sprite> TorvanePellixUnderWing_Torvane;
    ts::Ref<ts::Sprite> TorvanePellixHead_Torvane;
    ts::Ref<ts::Sprite> TorvanePellixBodyTop_Torvane;
    ts::Ref<ts::Sprite> TorvanePellixHorn_Torvane;
    ts::Ref<ts::Sprite> TorvanePellixHornSet_Torvane;
    // The belt has a sprite for the dark look alone, which is why it is no part of the thirteen.
    ts::Ref<ts::Sprite> Belt_DarkTorvane;
    ts::Ref<ts::Sprite> Button3Under_DarkTorvane;
    ts::Ref<ts::Sprite> Button2Under_DarkTorvane;
    ts::Ref<ts::Sprite> Button1Under_DarkTorvane;
    ts::Ref<ts::Sprite> Button3Top_DarkTorvane;
    ts::Ref<ts::Sprite> Button2Top_DarkTorvane;
    ts::Ref<ts::Sprite> Button1Top_DarkTorvane;
    ts::Ref<ts::Sprite> TorvanePellixBody_DarkTorvane;
    ts::Ref<ts::Sprite> TorvanePellixTopWing_DarkTorvane;
    ts::Ref<ts::Sprite> TorvanePellixUnderWing_DarkTorvane;
    ts::Ref<ts::Sprite> TorvanePellixHead_DarkTorvane;
    ts::Ref<ts::Sprite> TorvanePellixBodyTop_DarkTorvane;
    ts::Ref<ts::Sprite> TorvanePellixHorn_DarkTorvane;
    ts::Ref<ts::Sprite> TorvanePellixHornSet_DarkTorvane;
    ts::Ref<ts::SoundSource> TorvaneHenshin;
    // A clip is sound data and not a player, so it needs a source such as TorvaneHenshin to be
    // heard.
    ts::Ref<ts::Clip> DarkTorvaneHenshin;
    ts::Ref<ts::Object> TorvaneTopWing;
    ts::Ref<ts::Object> TorvaneUnderWing;
    ts::Ref<ts::Object> DarkTorvaneTopWing;
    ts::Ref<ts::Object> DarkTorvaneUnderWing;
    ts::Ref<ts::Object> Torvane;
    ts::Ref<ts::Object> Nettrak;
    ts::Ref<ts::Object> Vespral;
    ts::Ref<ts::Object> VespralPellix;
    ts::Ref<ts::Object> TorvanicPellix;
    ts::Ref<ts::SoundSource> ClockUpSound;
    ts::Ref<ts::SoundSource> ClockUpLoopSound;
    ts::Ref<ts::SoundSource> ClockUpOverSound;
    // These three clips match the three ClockUp sources above one for one: start, loop and over.
    ts::Ref<ts::Clip> HyperClockUpSound;
    ts::Ref<ts::Clip> HyperClockUpLoopSound;
    ts::Ref<ts::Clip> HyperClockUpOverSound;
    ts::Ref<ts::Image> TorvanicHead;
    ts::Ref<ts::Image> VespralStrip;
    ts::Ref<ts::Image> VespralHolder;
    ts::Ref<ts::Sprite> TorvanicStrip;
    ts::Ref<ts::Sprite> TorvanicHolder;
    ts::Ref<ts::Sprite> BrontalHeadSprite;
    ts::Ref<ts::Sprite> LumethHeadSprite;
    ts::Ref<ts::Sprite> DunmereHeadSprite;
    ts::Ref<ts::SoundSource> VespralFly;
    ts::Ref<ts::SoundSource> VespralGive;
    ts::Ref<ts::Clip> TorvanicFly;
    ts::Ref<ts::Clip> TorvanicGive;
    ts::Ref<ts::AnimationPlayer> VespralStrapAnim;
    ts::Ref<ts::AnimationPlayer> TorvanePositionAnim;
    ts::Ref<ts::Object> Rose;
    ts::Ref<ts::Image> TorvaneHenshinWaveLightImg;
    ts::Ref<ts::Image> TorvaneCastOffWaveLightImg;
    ts::Ref<ts::Image> TorvaneHyperCastOffWaveLightImg;
    ts::Ref<ts::Image> VespralCastOffWaveLightImg;
    // Two lists of one type, so TintLightning can be handed either of them.
    ts::List<ts::Ref<ts::Object>> lightningObjects;
    ts::List<ts::Ref<ts::Object>> VesprallightningObjects;

    void Character(std::string name);

    void SetImageColor(int r, int g, int b);
    void VespralSetImageColor(int r, int g, int b);
    // The first three numbers are the main colour and the last three the glow. All six are plain
    // ints, so swapped triples still compile.
    void SetLightningColor(int r, int g, int b, int glowR, int glowG, int glowB);
    void VespralSetLightningColor(int r, int g, int b, int glowR, int glowG, int glowB);

private:
    using Look = std::array<const ts::Ref<ts::Sprite>*, 13>;
    // One look's sprites on the number buttons and the gadget parts, in a fixed order.
    void PutLook(const Look& sprites);
    // The member pointer lets one body serve several characters, each caller naming its own hub
    // flag, head sprite and colour.
    void Rival(bool OrvaSystem::*flag, const ts::Ref<ts::Sprite>& head, int r, int g, int b, bool dunmere);
    // Static, so it sees no fields: the objects and both colours must come in as arguments.
    static void TintLightning(const ts::List<ts::Ref<ts::Object>>& objects, ts::Color main, ts::Color glow);
};
