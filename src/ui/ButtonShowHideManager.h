#pragma once
#include "platform/binder.h"

// A two-state button: each click shows one group and hides the other, alternately.
class ButtonShowHideManager : public ts::Component {
    TS_COMPONENT(ButtonShowHideManager)
public:
    ts::List<ts::Ref<ts::Object>> SceneObject1;
    ts::List<ts::Ref<ts::Object>> SceneObject2;
    bool isFirstAnimation = true;  // the next click shows SceneObject1

    void OnButtonClick();
};
