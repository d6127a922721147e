#pragma once
#include "platform/binder.h"

// Hides its own object 0.25 s after a call. The hide is a timed sequence of the
// component: hiding the object before it fires ends the run.
class DestroyObj_025S : public ts::Component {
    TS_COMPONENT(DestroyObj_025S)
public:
    void ActivateMe();

private:
    ts::Sequence RemoveAfterSeconds(float seconds);
};
