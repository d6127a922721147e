#include "ui/LongPressButton.h"

#include "platform/engine.h"

void LongPressButton::bind(ts::Binder<LongPressButton>& b) {
    TS_FIELD(b, holdDuration);
    TS_FIELD(b, onLongPress);
}
TS_REGISTER_COMPONENT(LongPressButton)

void LongPressButton::on_create() {
    button.reset(object().find_component<ts::Button>());
    delay = ts::wait_seconds(0.1);
}

void LongPressButton::on_pointer_down() {
    isPointerDown = true;
    pressTime = engine().wall_clock().now();
    start_sequence("Timer", Timer());
}

void LongPressButton::on_pointer_up() {
    isPointerDown = false;
    isLongPressed = false;
}

// A timer of an earlier press may still be waiting: it reads the same flags and the
// latest pressTime, and whichever timer reaches the duration first uses the press up.
ts::Sequence LongPressButton::Timer() {
    while (isPointerDown && !isLongPressed) {
        const double held = engine().wall_clock().now() - pressTime;
        if (held < holdDuration) {
            co_await delay;
            continue;
        }
        isLongPressed = true;
        if (own_button().interactable) onLongPress.invoke();
        co_return;
    }
}

ts::Button& LongPressButton::own_button() const {
    if (!button) throw ts::SceneFault(describe(), "button", "object " + object().path() + " has no Button");
    return *button;
}
