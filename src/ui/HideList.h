#pragma once
#include "platform/binder.h"

// Hides a group of objects.
class HideList : public ts::Component {
    TS_COMPONENT(HideList)
public:
    ts::List<ts::Ref<ts::Object>> List_Hide;

    void Hide_Impact();
};
