#pragma once
#include "platform/binder.h"

// Hides its own object a fixed time after a call, one operation per delay. The hide is
// a timed sequence of the component: hiding the object before it fires ends the run.
class DestroyObj : public ts::Component {
    TS_COMPONENT(DestroyObj)
public:
    void ActivateMe();

private:
    ts::Sequence RemoveAfterSeconds(float seconds);
};
