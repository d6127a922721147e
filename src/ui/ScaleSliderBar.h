#pragma once
#include "platform/binder.h"
#include "platform/slider.h"

// Scales its own object by the slider's value every frame (x and y; z is 0).
class ScaleSliderBar : public ts::Component {
    TS_COMPONENT(ScaleSliderBar)
public:
    ts::Ref<ts::Slider> ScaleSlider;

    ScaleSliderBar() { request_frames(); }
    void on_frame() override;

private:
    float ScaleSliderNumer = 0;
};
