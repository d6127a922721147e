#pragma once
// 2D sprite renderer with an integer sorting order.
#include "platform/binder.h"

namespace ts {

class SpriteRenderer : public Component {
    TS_COMPONENT(SpriteRenderer)
public:
    Ref<Sprite> sprite;
    int sortingOrder = 0;

    void set_sorting_order(int order);
};

}  // namespace ts
