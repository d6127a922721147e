/*
 * Binds the button's fields for scene files, records changes made through its setters with the
 * engine, and passes a click on to the click list.
 */
#include "platform/button.h"

#include "platform/engine.h"
#include "platform/image.h"

namespace ts {

void Button::bind(Binder<Button>& b) {
    TS_FIELD(b, enabled);
    TS_FIELD(b, interactable);
    TS_FIELD(b, onClick);
}
TS_REGISTER_COMPONENT(Button)

void Button::set_enabled(bool on) {
    enabled = on;
    engine().record<EffectKind::ButtonEnabled>(object(), on);
}

void Button::set_interactable(bool on) {
    interactable = on;
    engine().record<EffectKind::ButtonInteractable>(object(), on);
}

Image& Button::image() const { return object().get_component<Image>(); }

void Button::on_click() {
    // A click that fails one of these conditions is dropped, not kept for later.
    if (!active() || !enabled || !interactable) return;
    onClick.invoke();
}

}  // namespace ts
