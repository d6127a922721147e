/*
 * Shows one list and hides another through a single bound operation; ui::required throws a
 * SceneFault for an unassigned list.
 */
#include "ui/ShowAndHideUIList.h"

#include "ui/object_lists.h"

void ShowAndHideUIList::bind(ts::Binder<ShowAndHideUIList>& b) {
    b.field("List_Show", &ShowAndHideUIList::List_Show);
    b.field("List_Hide", &ShowAndHideUIList::List_Hide);
    b.operation("ListImpact", &ShowAndHideUIList::ListImpact);
}
TS_REGISTER_COMPONENT(ShowAndHideUIList)

void ShowAndHideUIList::ListImpact() {
    for (const auto& show : ui::required(List_Show)) {
        for (const auto& hide : ui::required(List_Hide)) {
            // An object in both lists can end visible: showing A against hiding A, B runs show A,
            // hide A, show A, hide B.
            show->show();
            hide->hide();
        }
    }
}
