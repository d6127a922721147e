/*
 * Pairs each entry of List_Show with each of List_Hide, so when either list is empty neither group
 * changes.
 */
#include "ui/UIShowAndHideGroup.h"

#include "ui/object_lists.h"

void UIShowAndHideGroup::bind(ts::Binder<UIShowAndHideGroup>& b) {
    TS_FIELD(b, List_Show);
    TS_FIELD(b, List_Hide);
    TS_OPERATION(b, ListImpact);
}
TS_REGISTER_COMPONENT(UIShowAndHideGroup)

void UIShowAndHideGroup::ListImpact() {
    for (const auto& show : ui::required(List_Show)) {
        // Checked inside the outer loop, so an unset List_Hide faults only when List_Show has an
        // entry.
        for (const auto& hide : ui::required(List_Hide)) {
            show->show();
            hide->hide();
        }
    }
}
