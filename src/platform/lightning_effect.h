#pragma once
// Lightning-bolt generator with a main tint and a glow tint.
#include "platform/binder.h"

namespace ts {

class LightningEffect : public Component {
    TS_COMPONENT(LightningEffect)
public:
    Color mainColor;
    Color glowColor;

    void set_main_color(Color c);
    void set_glow_color(Color c);

private:
    void record();
};

}  // namespace ts
