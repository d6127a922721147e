#include "platform/slider.h"

#include <algorithm>

#include "platform/engine.h"

namespace ts {

void Slider::bind(Binder<Slider>& b) {
    b.field("value", &Slider::value);
    b.field("minValue", &Slider::minValue);
    b.field("maxValue", &Slider::maxValue);
    b.field("onValueChanged", &Slider::onValueChanged);
    b.operation("SetValue", &Slider::set_value);
    b.runs_events([](const Slider& s) { return &s.onValueChanged; });
}
TS_REGISTER_COMPONENT(Slider)

void Slider::set_value(float v) {
    const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    if (!(v == v)) return;  // NaN
    v = std::clamp(v, lo, hi);
    if (v == value) return;
    value = v;
    engine().record(EffectKind::Slider, object(), ValueMap{{"value", v}});
    onValueChanged.invoke();
}

}  // namespace ts
