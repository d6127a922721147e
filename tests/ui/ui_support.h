#pragma once
// Small builders shared by the widget tests.
#include <vector>

#include "platform/animation_player.h"
#include "platform/binder.h"

namespace widgets_test {

// Fills a list field as a scene file would, keeping the field's name for fault messages.
template <class T>
void set_list(ts::List<ts::Ref<T>>& list, std::vector<T*> items) {
    const ts::FieldSite site = list.site_copy();
    std::vector<ts::Ref<T>> refs(items.begin(), items.end());
    list = ts::List<ts::Ref<T>>(std::move(refs));
    ts::FieldTraits<ts::List<ts::Ref<T>>>::stamp(list, site);
}

// Wires an event list to play `state` on a player, so that each invocation shows up on
// the trace as an anim effect.
inline void wire(ts::EventList& list, ts::AnimationPlayer& player, const char* state) {
    list.add_call(player, *player.type().find_operation("Play"), state);
}

}  // namespace widgets_test
