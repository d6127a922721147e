/*
 * Walks the target's direct children by index and hides each one; without a target the call does
 * nothing.
 */
#include "ui/HideObject.h"

#include "platform/object.h"

void HideObject::bind(ts::Binder<HideObject>& b) {
    TS_FIELD(b, targetSceneObject);
    TS_OPERATION(b, Hide_Impact);
}
TS_REGISTER_COMPONENT(HideObject)

void HideObject::Hide_Impact() {
    if (!targetSceneObject) return;
    const auto& children = targetSceneObject->children();
    for (std::size_t i = 0; i < children.size(); ++i) children[i]->hide();
}
