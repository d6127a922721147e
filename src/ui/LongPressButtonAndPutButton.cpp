#include "ui/LongPressButtonAndPutButton.h"

#include "platform/engine.h"

void LongPressButtonAndPutButton::bind(ts::Binder<LongPressButtonAndPutButton>& b) {
    TS_FIELD(b, holdDuration);
    TS_FIELD(b, onLongPress);
    TS_FIELD(b, onClick);
}
TS_REGISTER_COMPONENT(LongPressButtonAndPutButton)

void LongPressButtonAndPutButton::on_create() {
    button.reset(object().find_component<ts::Button>());
    delay = ts::wait_seconds(0.1);
}

void LongPressButtonAndPutButton::on_pointer_down() {
    isPointerDown = true;
    isLongPressed = false;
    pressTime = engine().wall_clock().now();
    start_sequence("Timer", Timer());
}

// isLongPressed survives the release so that the click arriving after it is swallowed.
void LongPressButtonAndPutButton::on_pointer_up() { isPointerDown = false; }

void LongPressButtonAndPutButton::on_click() {
    if (isLongPressed) return;
    if (!own_button().interactable) return;
    onClick.invoke();
}

// Unlike LongPressButton this does not stop at isLongPressed: a timer of an earlier
// press still waiting when the pointer goes down again fires the long press a second time.
ts::Sequence LongPressButtonAndPutButton::Timer() {
    while (isPointerDown) {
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

ts::Button& LongPressButtonAndPutButton::own_button() const {
    if (!button) throw ts::SceneFault(describe(), "button", "object " + object().path() + " has no Button");
    return *button;
}
