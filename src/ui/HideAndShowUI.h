#pragma once
#include "platform/binder.h"

// Shows or hides its own object, for buttons and animation moments to wire.
class HideAndShowUI : public ts::Component {
    TS_COMPONENT(HideAndShowUI)
public:
    void ShowUI();
    void HideUI();
};
