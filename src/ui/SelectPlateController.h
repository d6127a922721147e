#pragma once
#include "platform/binder.h"
#include "platform/button.h"

// Shows one page of a list at a time; back and next stop at both ends.
class SelectPlateController : public ts::Component {
    TS_COMPONENT(SelectPlateController)
public:
    ts::List<ts::Ref<ts::Object>> pages;
    ts::Ref<ts::Button> nextButton;  // optional
    ts::Ref<ts::Button> backButton;  // optional
    int currentPageIndex = 0;

    void on_start() override;
    // Shows page `index` only; currentPageIndex stays where it was.
    void SetActivePage(int index);
    void Back();
    void Next();
};
