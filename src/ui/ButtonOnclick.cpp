/*
 * Forwards a call to the click list of targetButton, and does nothing when no target is set.
 */
#include "ui/ButtonOnclick.h"

void ButtonOnclick::bind(ts::Binder<ButtonOnclick>& b) {
    TS_FIELD(b, targetButton);
    TS_OPERATION(b, TriggerButtonOnClick);
    // Tells the binder which event list the operation runs, or null without a target.
    b.runs_events([](const ButtonOnclick& o) -> const ts::EventList* {
        const ts::Button* target = o.targetButton.find();
        return target ? &target->onClick : nullptr;
    });
}
TS_REGISTER_COMPONENT(ButtonOnclick)

void ButtonOnclick::TriggerButtonOnClick() {
    if (targetButton) targetButton->onClick.invoke();
}
