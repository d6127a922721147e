#pragma once
#include "platform/binder.h"

// Hides UI four seconds after this component is created. Hiding this component's own
// object first ends the wait and leaves UI as it is.
class AwakeUI : public ts::Component {
    TS_COMPONENT(AwakeUI)
public:
    ts::Ref<ts::Object> UI;

    void on_create() override;

private:
    ts::Sequence RemoveAfterSeconds(float seconds);
};
