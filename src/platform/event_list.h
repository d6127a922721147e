#pragma once
// An ordered list of bound calls set in the scene file (target component, operation,
// at most one argument), plus callbacks that components add at run time. Invoking runs
// the bound calls in order, then the callbacks in the order they were added; each call
// is its own entry point, so a fault in one does not stop the next.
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
    // Run-time callback, e.g. a component wiring its own operation to a button.
    void add_listener(std::function<void()> fn) { listeners_.push_back(std::move(fn)); }
    void clear_calls() { calls_.clear(); }

    void invoke() const;
    bool empty() const { return calls_.empty() && listeners_.empty(); }
    const std::vector<BoundCall>& calls() const { return calls_; }
    std::size_t listener_count() const { return listeners_.size(); }

private:
    std::vector<BoundCall> calls_;
    std::vector<std::function<void()>> listeners_;
};

}  // namespace ts
