#pragma once
#include "platform/binder.h"

// Shows List_Show, then hides List_Hide (an object in both ends hidden). Missing lists
// are reported and empty entries skipped.
class UIShowAndHideList : public ts::Component {
    TS_COMPONENT(UIShowAndHideList)
public:
    ts::List<ts::Ref<ts::Object>> List_Show;
    ts::List<ts::Ref<ts::Object>> List_Hide;

    void ListImpact();
};
