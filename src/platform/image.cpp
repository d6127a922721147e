/*
 * Each setter stores the new value in the component and then records the matching effect for its
 * object with the engine.
 */
#include "platform/image.h"

#include "platform/engine.h"

namespace ts {

void Image::bind(Binder<Image>& b) {
    TS_FIELD(b, sprite);
    TS_FIELD(b, color);
    b.field("catchesTouches", &Image::catches_touches);
}
TS_REGISTER_COMPONENT(Image)

void Image::set_sprite(Sprite* s) {
    sprite.reset(s);
    // A null sprite is recorded as an absent name, so clearing is an effect too.
    engine().record<EffectKind::Sprite>(object(), s ? std::optional<std::string_view>(s->name()) : std::nullopt);
}

void Image::set_color(Color c) {
    color = c;
    engine().record<EffectKind::Tint>(object(), std::optional<Color>(c));
}

void Image::set_catches_touches(bool on) {
    catches_touches = on;
    engine().record<EffectKind::ImageCatches>(object(), on);
}

}  // namespace ts
