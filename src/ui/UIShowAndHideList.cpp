/*
 * Tests both lists before touching an object, so one unset list leaves the other's objects
 * unchanged as well.
 */
#include "ui/UIShowAndHideList.h"

#include "platform/object.h"

void UIShowAndHideList::bind(ts::Binder<UIShowAndHideList>& b) {
    TS_FIELD(b, List_Show);
    TS_FIELD(b, List_Hide);
    TS_OPERATION(b, ListImpact);
}
TS_REGISTER_COMPONENT(UIShowAndHideList)

void UIShowAndHideList::ListImpact() {
    // Unset differs from empty: an empty list passes this test and its loop simply runs zero
    // times.
    if (!List_Show.assigned() || !List_Hide.assigned()) {
        log_warn("หนึ่งในรายการเป็น null ใน FyrotShowAndHideList");
        return;
    }
    for (const auto& o : List_Show)
        if (o) o->show();
    for (const auto& o : List_Hide)
        if (o) o->hide();
}
