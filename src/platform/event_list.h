#pragma once
// An ordered list of bound calls set in the scene file (target component, operation,
// at most one argument), plus callbacks that components add at run time. Invoking runs
// the bound calls in order, then the callbacks in the order they were added; each call
// and each callback is its own entry point, so a fault in one does not stop the next.
// A call or callback whose component is gone is skipped.
#include <functional>
#include <string>
#include <vector>

#include "platform/handle.h"
#include "platform/value.h"

namespace ts {

class Component;
struct OperationInfo;

struct BoundCall {
    Component* target = nullptr;
    WeakHandle target_handle;
    const OperationInfo* operation = nullptr;
    Value argument;  // null when the operation takes none
};

class EventList {
public:
    void add_call(Component& target, const OperationInfo& op, Value argument = {});
    // Run-time callback of `owner`, e.g. a component wiring its own operation to a
    // button; a fault in it is reported as one in `owner`'s `operation`.
    void add_listener(Component& owner, std::string operation, std::function<void()> fn);
    void clear_calls() { calls_.clear(); }

    void invoke() const;
    bool empty() const { return calls_.empty() && listeners_.empty(); }
    const std::vector<BoundCall>& calls() const { return calls_; }
    std::size_t listener_count() const { return listeners_.size(); }

private:
    struct Listener {
        Component* owner;
        WeakHandle owner_handle;
        std::string operation;
        std::function<void()> fn;
    };
    std::vector<BoundCall> calls_;
    std::vector<Listener> listeners_;
};

}  // namespace ts
