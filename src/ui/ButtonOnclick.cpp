#include "ui/ButtonOnclick.h"

void ButtonOnclick::bind(ts::Binder<ButtonOnclick>& b) {
    TS_FIELD(b, targetButton);
    TS_OPERATION(b, TriggerButtonOnClick);
}
TS_REGISTER_COMPONENT(ButtonOnclick)

void ButtonOnclick::TriggerButtonOnClick() {
    if (targetButton) targetButton->onClick.invoke();
}
