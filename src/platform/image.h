#pragma once
// UI image: one sprite, a tint colour and whether it catches touches.
#include "platform/binder.h"

namespace ts {

class Image : public Component {
    TS_COMPONENT(Image)
public:
    Ref<Sprite> sprite;
    Color color;
    bool catches_touches = true;

    void set_sprite(Sprite* s);
    void set_color(Color c);
    void set_catches_touches(bool on);
};

}  // namespace ts
