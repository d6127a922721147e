/*
 * One flag picks which group a click shows. It flips before the groups change, so a fault on an
 * unset list still leaves the next click on the other group.
 */
#include "ui/ButtonShowHideManager.h"

#include "ui/object_lists.h"

void ButtonShowHideManager::bind(ts::Binder<ButtonShowHideManager>& b) {
    TS_FIELD(b, SceneObject1);
    TS_FIELD(b, SceneObject2);
    TS_FIELD(b, isFirstAnimation);
    TS_OPERATION(b, OnButtonClick);
}
TS_REGISTER_COMPONENT(ButtonShowHideManager)

void ButtonShowHideManager::OnButtonClick() {
    if (isFirstAnimation) {
        isFirstAnimation = false;
        // Hiding comes second, so an object in both groups ends hidden.
        ui::show_all(SceneObject1);
        ui::hide_all(SceneObject2);
    } else {
        isFirstAnimation = true;
        ui::show_all(SceneObject2);
        ui::hide_all(SceneObject1);
    }
}
