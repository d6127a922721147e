#pragma once
#include "platform/binder.h"

// Shows one object of ListRandom, chosen at random, and hides the others.
class RandomList : public ts::Component {
    TS_COMPONENT(RandomList)
public:
    ts::List<ts::Ref<ts::Object>> ListRandom;

    void RandomImpact();
};
