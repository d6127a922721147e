/*
 * Start wires whichever buttons are set, then shows the page at currentPageIndex. Back and Next
 * move the index only when there is a page on that side, and pass it to SetActivePage, which does
 * the showing and hiding.
 */
#include "ui/SelectPlateController.h"

#include <string>

#include "platform/object.h"

void SelectPlateController::bind(ts::Binder<SelectPlateController>& b) {
    TS_FIELD(b, pages);
    TS_FIELD(b, nextButton);
    TS_FIELD(b, backButton);
    TS_FIELD(b, currentPageIndex);
    TS_OPERATION(b, SetActivePage);
    TS_OPERATION(b, Back);
    TS_OPERATION(b, Next);
}
TS_REGISTER_COMPONENT(SelectPlateController)

void SelectPlateController::on_start() {
    if (backButton) backButton->onClick.add_call(*this, *type().find_operation("Back"));
    if (nextButton) nextButton->onClick.add_call(*this, *type().find_operation("Next"));
    SetActivePage(currentPageIndex);
}

// Steps count from currentPageIndex, not from the page shown here: with 5 pages and index 0,
// SetActivePage(3) followed by Next shows page 1.
void SelectPlateController::SetActivePage(int index) {
    // Signed comparison: with no pages every index is out of range, as given.
    if (index >= 0 && index < pages.count()) {
        for (int i = 0; i < pages.count(); ++i) {
            if (i == index) pages[i]->show();
            else pages[i]->hide();
        }
        return;
    }
    log_error("Index out of range: " + std::to_string(index));
}

void SelectPlateController::Back() {
    if (currentPageIndex > 0) {
        --currentPageIndex;
        SetActivePage(currentPageIndex);
    }
}

void SelectPlateController::Next() {
    // With no pages the bound is -1, so an index of 0 stays put.
    if (currentPageIndex < pages.count() - 1) {
        ++currentPageIndex;
        SetActivePage(currentPageIndex);
    }
}
