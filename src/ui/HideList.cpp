/*
 * Passes List_Hide to the shared group helper when the bound operation Hide_Impact is called.
 */
#include "ui/HideList.h"

#include "ui/object_lists.h"

void HideList::bind(ts::Binder<HideList>& b) {
    b.field("List_Hide", &HideList::List_Hide);
    b.operation("Hide_Impact", &HideList::Hide_Impact);
}
TS_REGISTER_COMPONENT(HideList)

void HideList::Hide_Impact() { ui::hide_all(List_Hide); }
