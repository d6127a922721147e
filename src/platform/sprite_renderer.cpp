/*
 * Sets a sprite's sorting order and records it as an optional 64-bit integer, even when the order
 * stays the same.
 */
#include "platform/sprite_renderer.h"

#include "platform/engine.h"

namespace ts {

void SpriteRenderer::bind(Binder<SpriteRenderer>& b) {
    TS_FIELD(b, sprite);
    TS_FIELD(b, sortingOrder);
}
TS_REGISTER_COMPONENT(SpriteRenderer)

void SpriteRenderer::set_sorting_order(int order) {
    sortingOrder = order;
    engine().record<EffectKind::Sort>(object(), std::optional<std::int64_t>(order));
}

}  // namespace ts
