/*
 * Both operations act on the object that holds this component, with no state kept here.
 */
#include "ui/HideAndShowUI.h"

#include "platform/object.h"

void HideAndShowUI::bind(ts::Binder<HideAndShowUI>& b) {
    TS_OPERATION(b, ShowUI);
    TS_OPERATION(b, HideUI);
}
TS_REGISTER_COMPONENT(HideAndShowUI)

void HideAndShowUI::ShowUI() { object().show(); }

void HideAndShowUI::HideUI() { object().hide(); }
