/*
 * Shows one list and hides another from one bound operation, pairing every show entry with every
 * hide entry.
 */
#include "ui/UIShowAndHideGroup.h"

#include "ui/object_lists.h"

void UIShowAndHideGroup::bind(ts::Binder<UIShowAndHideGroup>& b) {
    b.field("List_Show", &UIShowAndHideGroup::List_Show);
    b.field("List_Hide", &UIShowAndHideGroup::List_Hide);
    b.operation("ListImpact", &UIShowAndHideGroup::ListImpact);
}
TS_REGISTER_COMPONENT(UIShowAndHideGroup)

void UIShowAndHideGroup::ListImpact() {
    for (const auto& show : ui::required(List_Show)) {
        // List_Hide is first checked inside the outer loop, so with an empty List_Show an
        // unassigned List_Hide raises no fault.
        for (const auto& hide : ui::required(List_Hide)) {
            show->show();
            hide->hide();
        }
    }
}
