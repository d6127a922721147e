/*
 * Forwards a bound operation to the click list of targetButton; with no button set the call does
 * nothing.
 */
#include "ui/ButtonOnclick.h"

void ButtonOnclick::bind(ts::Binder<ButtonOnclick>& b) {
    b.field("targetButton", &ButtonOnclick::targetButton);
    b.operation("TriggerButtonOnClick", &ButtonOnclick::TriggerButtonOnClick);
}
TS_REGISTER_COMPONENT(ButtonOnclick)

void ButtonOnclick::TriggerButtonOnClick() {
    if (targetButton) targetButton->onClick.invoke();
}
