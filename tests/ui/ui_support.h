#pragma once
// Small builders shared by the widget tests.
#include <vector>

#include "platform/animation_player.h"
#include "platform/binder.h"

namespace widgets_test {

// Fills a list field as a scene file would (the list keeps its field's name for faults).
template <class T>
void set_list(ts::List<ts::Ref<T>>& list, std::vector<T*> items) {
    list = ts::List<ts::Ref<T>>(std::vector<ts::Ref<T>>(items.begin(), items.end()));
}

// Wires an event list to play `state` on a player, so that each invocation shows up on
// the trace as an anim effect.
inline void wire(ts::EventList& list, ts::AnimationPlayer& player, const char* state) {
    list.add_call(player, *player.type().find_operation("Play"), state);
}

}  // namespace widgets_test
