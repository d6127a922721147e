#pragma once
#include "platform/binder.h"

// Shows a group of objects.
class ShowUIList : public ts::Component {
    TS_COMPONENT(ShowUIList)
public:
    ts::List<ts::Ref<ts::Object>> List_Show;

    void Show_Impact();
};
