/*
 * Gives another object's sprite renderer the configured sorting order, only when the bound
 * SetOrder operation runs.
 */
#include "ui/SetOrderInLayer.h"

#include "platform/object.h"
#include "platform/sprite_renderer.h"

void SetOrderInLayer::bind(ts::Binder<SetOrderInLayer>& b) {
    b.field("targetObject", &SetOrderInLayer::targetObject);
    b.field("orderInLayer", &SetOrderInLayer::orderInLayer);
    b.operation("SetOrder", &SetOrderInLayer::SetOrder);
}
TS_REGISTER_COMPONENT(SetOrderInLayer)

void SetOrderInLayer::SetOrder() {
    // An unset target is passed over silently, while a target without the renderer gets a warning.
    if (!targetObject) return;
    if (auto* renderer = targetObject->find_component<ts::SpriteRenderer>()) {
        renderer->set_sorting_order(orderInLayer);
        return;
    }
    log_warn("วัตถุที่เลือกไม่มี SpriteRenderer");
}
