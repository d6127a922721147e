#pragma once
#include "platform/binder.h"

// Hides its own object 1 s after a call. The hide is a timed sequence of the
// component: hiding the object before it fires ends the run.
class DestroyObj_1S : public ts::Component {
    TS_COMPONENT(DestroyObj_1S)
public:
    void ActivateMe();

private:
    ts::Sequence RemoveAfterSeconds(float seconds);
};
