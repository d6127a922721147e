/*
 * Binds one operation that shows a whole list; an unassigned list throws a SceneFault.
 */
#include "ui/ShowUIList.h"

#include "ui/object_lists.h"

void ShowUIList::bind(ts::Binder<ShowUIList>& b) {
    b.field("List_Show", &ShowUIList::List_Show);
    b.operation("Show_Impact", &ShowUIList::Show_Impact);
}
TS_REGISTER_COMPONENT(ShowUIList)

void ShowUIList::Show_Impact() { ui::show_all(List_Show); }
