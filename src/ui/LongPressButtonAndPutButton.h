#pragma once
#include "platform/binder.h"
#include "platform/button.h"

// Tells a tap (onClick) from a press held for holdDuration seconds (onLongPress) on
// the button of its own object, and swallows the click that ends a long press. The
// hold is measured on the wall clock; the checks run every 0.1 s of game time.
class LongPressButtonAndPutButton : public ts::Component {
    TS_COMPONENT(LongPressButtonAndPutButton)
public:
    float holdDuration = 0.5f;
    ts::EventList onLongPress;
    ts::EventList onClick;

    void on_create() override;
    void on_pointer_down() override;
    void on_pointer_up() override;
    void on_click() override;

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
