#pragma once
#include "platform/binder.h"

// Shows its own object a fixed time after a call, one operation per delay, or after
// myFloat seconds for Cre_obj_S. The show is a delayed call of ShowDummy, so it lands
// while the object is hidden and is lost only with the component.
class CreateObj : public ts::Component {
    TS_COMPONENT(CreateObj)
public:
    float myFloat = 0;

    // Reads myFloat now; a later change does not move a call already armed.
    void Cre_obj_S();

private:
    void ShowDummy();
};
