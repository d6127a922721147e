#include "platform/event_list.h"

#include "platform/engine.h"

namespace ts {

void EventList::add_call(Component& target, const OperationInfo& op, Value argument) {
    calls_.push_back(BoundCall{&target, target.handle(), &op, std::move(argument)});
}

void EventList::add_listener(Component& owner, std::string operation, std::function<void()> fn) {
    listeners_.push_back(Listener{&owner, owner.handle(), std::move(operation), std::move(fn)});
}

void EventList::invoke() const {
    // Calls may change this list (a listener added while it runs waits for the next time).
    const std::size_t n_calls = calls_.size();
    const std::size_t n_listeners = listeners_.size();
    for (std::size_t i = 0; i < n_calls && i < calls_.size(); ++i) {
        const BoundCall call = calls_[i];
        if (!call.target_handle.alive()) continue;
        call.target->engine().invoke(*call.target, *call.operation, call.argument);
    }
    for (std::size_t i = 0; i < n_listeners && i < listeners_.size(); ++i) {
        const Listener l = listeners_[i];  // a copy: the callback may change the list
        if (!l.owner_handle.alive()) continue;
        l.owner->engine().call_nested(*l.owner, l.operation, l.fn);
    }
}

}  // namespace ts
