#pragma once
// UI slider: a value between minValue and maxValue; a change runs onValueChanged.
#include "platform/binder.h"

namespace ts {

class Slider : public Component {
    TS_COMPONENT(Slider)
public:
    float value = 0;
    float minValue = 0;
    float maxValue = 1;
    EventList onValueChanged;

    // Clamps to the range; records and notifies only when the value changes.
    void set_value(float v);
};

}  // namespace ts
