/*
 * The operation passes List_Hide to ui::hide_all, which faults when the list is unset.
 */
#include "ui/HideList.h"

#include "ui/object_lists.h"

void HideList::bind(ts::Binder<HideList>& b) {
    TS_FIELD(b, List_Hide);
    TS_OPERATION(b, Hide_Impact);
}
TS_REGISTER_COMPONENT(HideList)

void HideList::Hide_Impact() { ui::hide_all(List_Hide); }
