/*
 * Reads the slider on every frame instead of listening for changes; the constructor asks for those
 * frame calls.
 */
#include "ui/ScaleSliderBar.h"

#include "platform/object.h"

void ScaleSliderBar::bind(ts::Binder<ScaleSliderBar>& b) { TS_FIELD(b, ScaleSlider); }
TS_REGISTER_COMPONENT(ScaleSliderBar)

void ScaleSliderBar::on_frame() {
    ScaleSliderNumer = ScaleSlider->value;
    object().set_local_scale({ScaleSliderNumer, ScaleSliderNumer, 0});
}
