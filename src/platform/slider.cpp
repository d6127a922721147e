/*
 * Moves a slider's value within its limits, then records the change and runs the subscribed
 * events, in that order.
 */
#include "platform/slider.h"

#include <algorithm>

#include "platform/engine.h"

namespace ts {

void Slider::bind(Binder<Slider>& b) {
    TS_FIELD(b, value);
    TS_FIELD(b, minValue);
    TS_FIELD(b, maxValue);
    TS_FIELD(b, onValueChanged);
    b.operation("SetValue", &Slider::set_value);
    b.runs_events([](const Slider& s) { return &s.onValueChanged; });
}
TS_REGISTER_COMPONENT(Slider)

void Slider::set_value(float v) {
    // Swapped limits still give a valid range, since std::clamp needs lo <= hi.
    const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    if (!(v == v)) return;  // NaN
    v = std::clamp(v, lo, hi);
    if (v == value) return;
    value = v;
    engine().record<EffectKind::Slider>(object(), double{v});
    onValueChanged.invoke();
}

}  // namespace ts
