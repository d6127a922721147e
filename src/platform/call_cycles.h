#pragma once
// Cycles of calls that a scene's event lists make, as far as its wiring shows them: a
// bound call runs an operation, which may run an event list inside its call (the
// binding's OperationInfo::runs), whose calls run operations in turn. A path of such
// calls back to where it started recurses until the engine's call depth stops it,
// unless a value the operations test ends it first (a slider set to the value it has).
#include <string>
#include <vector>

namespace ts {

class Component;
class Scene;

struct CallCycle {
    const Component* first;          // the component whose call the cycle is told from
    std::vector<std::string> calls;  // "Canvas/A#Slider.SetValue", ..., and the first again
};

// Each cycle once (one for each set of calls that reach one another), in scene order.
std::vector<CallCycle> find_call_cycles(const Scene& scene);

}  // namespace ts
