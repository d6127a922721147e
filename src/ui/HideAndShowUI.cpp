/*
 * Exposes show and hide of the component's own object as bound operations, keeping no state of its
 * own.
 */
#include "ui/HideAndShowUI.h"

#include "platform/object.h"

void HideAndShowUI::bind(ts::Binder<HideAndShowUI>& b) {
    b.operation("ShowUI", &HideAndShowUI::ShowUI);
    b.operation("HideUI", &HideAndShowUI::HideUI);
}
TS_REGISTER_COMPONENT(HideAndShowUI)

void HideAndShowUI::ShowUI() { object().show(); }

void HideAndShowUI::HideUI() { object().hide(); }
