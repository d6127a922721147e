/*
 * Applies orderInLayer to the target's sprite renderer when SetOrder is called; changing the field
 * alone has no effect until then.
 */
#include "ui/SetOrderInLayer.h"

#include "platform/object.h"
#include "platform/sprite_renderer.h"

void SetOrderInLayer::bind(ts::Binder<SetOrderInLayer>& b) {
    TS_FIELD(b, targetObject);
    TS_FIELD(b, orderInLayer);
    TS_OPERATION(b, SetOrder);
}
TS_REGISTER_COMPONENT(SetOrderInLayer)

void SetOrderInLayer::SetOrder() {
    if (!targetObject) return;
    if (auto* renderer = targetObject->find_component<ts::SpriteRenderer>()) {
        renderer->set_sorting_order(orderInLayer);
        return;
    }
    // Reached only when the target has no SpriteRenderer; a missing target returns earlier without
    // a message.
    log_warn("วัตถุที่เลือกไม่มี SpriteRenderer");
}
