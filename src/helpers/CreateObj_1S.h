#pragma once
#include "platform/binder.h"

// Shows its own object 1 s after a call. The show is a delayed call of ShowDummy, so
// it lands while the object is hidden and is lost only with the component.
class CreateObj_1S : public ts::Component {
    TS_COMPONENT(CreateObj_1S)
private:
    void ShowDummy();
};
