#pragma once
#include "platform/binder.h"

// Shows List_Show and hides List_Hide in one nested pass: each show entry is shown
// once per hide entry, so an empty list on either side changes nothing at all.
class ShowAndHideUIList : public ts::Component {
    TS_COMPONENT(ShowAndHideUIList)
public:
    ts::List<ts::Ref<ts::Object>> List_Show;
    ts::List<ts::Ref<ts::Object>> List_Hide;

    void ListImpact();
};
