/*
 * Start registers a click listener on myButton, and the listener hands the button's image the
 * sprite found here.
 */
#include "ui/ImageSwapper.h"

#include "platform/engine.h"
#include "platform/image.h"

void ImageSwapper::bind(ts::Binder<ImageSwapper>& b) { TS_FIELD(b, myButton); }
TS_REGISTER_COMPONENT(ImageSwapper)

void ImageSwapper::on_start() {
    myButton->onClick.add_listener(*this, "SwapSprite", [this] { SwapSprite(); });
}

void ImageSwapper::SwapSprite() {
    // Looked up at every click, so a sprite changed since the last click is the one used.
    ts::Image* own = object().find_component<ts::Image>();
    if (!own || !own->sprite) return;
    myButton->image().set_sprite(own->sprite.find());
}
