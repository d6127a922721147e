/*
 * Hides the shown objects of the list, then shows one drawn by index, which may be one that was
 * just hidden.
 */
#include "ui/RandomList.h"

#include "platform/engine.h"

void RandomList::bind(ts::Binder<RandomList>& b) {
    TS_FIELD(b, ListRandom);
    TS_OPERATION(b, RandomImpact);
}
TS_REGISTER_COMPONENT(RandomList)

void RandomList::RandomImpact() {
    if (ListRandom.empty()) return;  // nothing to draw from
    for (const auto& o : ListRandom)
        if (o->shown()) o->hide();
    ListRandom[engine().random().range(ListRandom.count())]->show();
}
