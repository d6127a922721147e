/*
 * Shows one list and hides another in two separate passes, so an empty list does not stop the
 * other from taking effect.
 */
#include "ui/UIShowAndHideList.h"

#include "platform/object.h"

void UIShowAndHideList::bind(ts::Binder<UIShowAndHideList>& b) {
    b.field("List_Show", &UIShowAndHideList::List_Show);
    b.field("List_Hide", &UIShowAndHideList::List_Hide);
    b.operation("ListImpact", &UIShowAndHideList::ListImpact);
}
TS_REGISTER_COMPONENT(UIShowAndHideList)

void UIShowAndHideList::ListImpact() {
    // Both lists are checked before anything changes, so one missing list leaves the other's
    // objects untouched.
    if (!List_Show.assigned() || !List_Hide.assigned()) {
        log_warn("หนึ่งในรายการเป็น null ใน FyrotShowAndHideList");
        return;
    }
    for (const auto& o : List_Show)
        if (o) o->show();
    for (const auto& o : List_Hide)
        if (o) o->hide();
}
