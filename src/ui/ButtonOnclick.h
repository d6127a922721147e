#pragma once
#include "platform/binder.h"
#include "platform/button.h"

// Runs another button's click list as a click would, even while that button is
// disabled or not interactable.
class ButtonOnclick : public ts::Component {
    TS_COMPONENT(ButtonOnclick)
public:
    ts::Ref<ts::Button> targetButton;

    void TriggerButtonOnClick();
};
