#pragma once
#include "platform/binder.h"

// Sets the sorting order of the sprite renderer on targetObject.
class SetOrderInLayer : public ts::Component {
    TS_COMPONENT(SetOrderInLayer)
public:
    ts::Ref<ts::Object> targetObject;
    int orderInLayer = 0;

    void SetOrder();
};
