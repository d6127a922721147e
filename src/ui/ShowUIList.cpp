/*
 * Hands List_Show to ui::show_all, which stops with a fault at an empty entry.
 */
#include "ui/ShowUIList.h"

#include "ui/object_lists.h"

void ShowUIList::bind(ts::Binder<ShowUIList>& b) {
    TS_FIELD(b, List_Show);
    TS_OPERATION(b, Show_Impact);
}
TS_REGISTER_COMPONENT(ShowUIList)

void ShowUIList::Show_Impact() { ui::show_all(List_Show); }
