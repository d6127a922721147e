#pragma once
#include "platform/binder.h"

// Hides the direct children of targetSceneObject; the target itself and deeper
// descendants keep their own flags.
class HideObject : public ts::Component {
    TS_COMPONENT(HideObject)
public:
    ts::Ref<ts::Object> targetSceneObject;

    void Hide_Impact();
};
