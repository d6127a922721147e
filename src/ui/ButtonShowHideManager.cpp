/*
 * Swaps two groups of objects on each click, with isFirstAnimation holding which group comes next.
 * The flag is not derived from what is visible, so showing or hiding the objects elsewhere does
 * not change the order.
 */
#include "ui/ButtonShowHideManager.h"

#include "ui/object_lists.h"

void ButtonShowHideManager::bind(ts::Binder<ButtonShowHideManager>& b) {
    b.field("SceneObject1", &ButtonShowHideManager::SceneObject1);
    b.field("SceneObject2", &ButtonShowHideManager::SceneObject2);
    b.field("isFirstAnimation", &ButtonShowHideManager::isFirstAnimation);
    b.operation("OnButtonClick", &ButtonShowHideManager::OnButtonClick);
}
TS_REGISTER_COMPONENT(ButtonShowHideManager)

void ButtonShowHideManager::OnButtonClick() {
    if (isFirstAnimation) {
        isFirstAnimation = false;
        ui::show_all(SceneObject1);
        ui::hide_all(SceneObject2);
    } else {
        isFirstAnimation = true;
        ui::show_all(SceneObject2);
        ui::hide_all(SceneObject1);
    }
}
