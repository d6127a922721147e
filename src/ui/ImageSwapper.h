#pragma once
#include "platform/binder.h"
#include "platform/button.h"

// Puts the sprite of its own object's image on myButton's image at every click of
// myButton, wired when it starts.
class ImageSwapper : public ts::Component {
    TS_COMPONENT(ImageSwapper)
public:
    ts::Ref<ts::Button> myButton;

    void on_start() override;

private:
    void SwapSprite();
};
