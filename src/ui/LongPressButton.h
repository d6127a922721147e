#pragma once
#include "platform/binder.h"
#include "platform/button.h"

// Reports a press held for holdDuration seconds on the button of its own object. The
// hold is measured on the wall clock; the checks of the hold run every 0.1 s of game
// time while the pointer stays down.
class LongPressButton : public ts::Component {
    TS_COMPONENT(LongPressButton)
public:
    float holdDuration = 0.5f;
    ts::EventList onLongPress;

    void on_create() override;
    void on_pointer_down() override;
    void on_pointer_up() override;

private:
    ts::Sequence Timer();
    // The button looked up at creation; a scene fault when the object has none.
    ts::Button& own_button() const;

    bool isPointerDown = false;
    bool isLongPressed = false;
    double pressTime = 0;  // wall clock, seconds
    ts::Ref<ts::Button> button;
    ts::WaitSeconds delay = ts::wait_seconds(0.1);
};
