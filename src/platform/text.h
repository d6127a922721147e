#pragma once
// UI text whose content can be replaced.
#include "platform/binder.h"

namespace ts {

class Text : public Component {
    TS_COMPONENT(Text)
public:
    std::string text;
    void set_text(std::string t);
};

}  // namespace ts
