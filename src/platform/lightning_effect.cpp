/*
 * Changes a component's two colours and records both after each change, so one effect gives the
 * full tint without looking back at earlier ones.
 */
#include "platform/lightning_effect.h"

#include "platform/engine.h"

namespace ts {

void LightningEffect::bind(Binder<LightningEffect>& b) {
    TS_FIELD(b, mainColor);
    TS_FIELD(b, glowColor);
}
TS_REGISTER_COMPONENT(LightningEffect)

void LightningEffect::set_main_color(Color c) {
    mainColor = c;
    record();
}

void LightningEffect::set_glow_color(Color c) {
    glowColor = c;
    record();
}

void LightningEffect::record() {
    engine().record<EffectKind::Lightning>(object(), std::optional<Color>(mainColor), std::optional<Color>(glowColor));
}

}  // namespace ts
