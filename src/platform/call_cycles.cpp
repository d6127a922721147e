/*
 * Finds event lists that can lead an operation back into itself. find_call_cycles() makes a graph
 * whose nodes are the operations that run a list, numbered in scene order, and whose edges are the
 * calls in those lists. cyclic_sets() picks the groups of nodes that can reach one another, and
 * way_round() reduces each group to one shortest closed path, which is reported by name.
 */
#include "platform/call_cycles.h"

#include <algorithm>
#include <deque>
#include <map>
#include <utility>

#include "platform/binder.h"
#include "platform/scene.h"

namespace ts {

namespace {

struct Call {
    Component* component;
    const OperationInfo* op;
};

std::string call_name(const Call& c) {
    return c.component->object().path() + "#" + std::string(c.component->type_name()) + "." + c.op->name;
}

// The strongly connected sets of `next` that hold a cycle, each in ascending order, by
// Tarjan's algorithm without recursion (a chain may be thousands of calls long).
std::vector<std::vector<std::size_t>> cyclic_sets(const std::vector<std::vector<std::size_t>>& next) {
    const std::size_t n = next.size();
    constexpr std::size_t kUnseen = static_cast<std::size_t>(-1);
    std::vector<std::size_t> order(n, kUnseen), low(n, 0);
    std::vector<bool> on_stack(n, false);
    std::vector<std::size_t> stack;
    std::vector<std::vector<std::size_t>> out;
    std::size_t counter = 0;
    auto visit = [&](std::size_t v, std::vector<std::pair<std::size_t, std::size_t>>& work) {
        // `order` is the node's place in the search; `low` is the earliest place known to be
        // reachable from it among nodes still on the stack.
        order[v] = low[v] = counter++;
        stack.push_back(v);
        on_stack[v] = true;
        work.push_back({v, 0});
    };
    for (std::size_t root = 0; root < n; ++root) {
        if (order[root] != kUnseen) continue;
        std::vector<std::pair<std::size_t, std::size_t>> work;  // node, next edge to follow
        visit(root, work);
        while (!work.empty()) {
            const std::size_t v = work.back().first;
            if (work.back().second < next[v].size()) {
                // The edge counter moves on before visit() pushes, since after that work.back() is
                // the new node.
                const std::size_t w = next[v][work.back().second++];
                if (order[w] == kUnseen) visit(w, work);
                else if (on_stack[w]) low[v] = std::min(low[v], order[w]);
                continue;
            }
            work.pop_back();
            // Stands in for the return of a recursive call: the finished node hands its `low` to
            // the node that led to it.
            if (!work.empty()) low[work.back().first] = std::min(low[work.back().first], low[v]);
            // Equal values mark the first visited node of a set. With 0 to 1 and 1 to 0, node 1
            // ends with low 0 and is passed over; node 0 then takes both off the stack.
            if (low[v] != order[v]) continue;
            std::vector<std::size_t> set;
            std::size_t w;
            do {
                w = stack.back();
                stack.pop_back();
                on_stack[w] = false;
                set.push_back(w);
            } while (w != v);
            // A node alone in its set is a cycle only if it calls itself.
            const bool loops = set.size() > 1 || std::find(next[v].begin(), next[v].end(), v) != next[v].end();
            if (!loops) continue;
            std::sort(set.begin(), set.end());
            out.push_back(std::move(set));
        }
    }
    // The sets share no member, so this orders them by their smallest one, that is by scene order.
    std::sort(out.begin(), out.end());
    return out;
}

// A shortest way round from the set's first member back to it, through the set only.
std::vector<std::size_t> way_round(const std::vector<std::vector<std::size_t>>& next, const std::vector<std::size_t>& set) {
    const std::size_t first = set.front();
    std::map<std::size_t, std::size_t> came_from;
    std::deque<std::size_t> queue{first};
    while (!queue.empty()) {
        const std::size_t v = queue.front();
        queue.pop_front();
        for (std::size_t w : next[v]) {
            if (!std::binary_search(set.begin(), set.end(), w)) continue;
            if (w == first) {
                std::vector<std::size_t> path{first};
                // Walks back from the last node, so all but the start is reversed afterwards: for
                // 0, 1, 2 and back, the path grows as 0, 2, 1, becomes 0, 1, 2 and is closed with
                // 0. A self-call gives 0, 0.
                for (std::size_t at = v; at != first; at = came_from[at]) path.push_back(at);
                std::reverse(path.begin() + 1, path.end());
                path.push_back(first);
                return path;
            }
            // The first arrival wins; as the search is breadth first, that is a shortest way to
            // the node.
            if (came_from.emplace(w, v).second) queue.push_back(w);
        }
    }
    return {first, first};  // not reached: the set holds a cycle through every member
}

}  // namespace

std::vector<CallCycle> find_call_cycles(const Scene& scene) {
    // The operations that run an event list inside their call, in scene order.
    std::vector<Call> calls;
    // Keyed by address: a bound call matches when its operation points at the very entry of the
    // type's table that was indexed here.
    std::map<std::pair<const Component*, const OperationInfo*>, std::size_t> index;
    scene.for_each_object([&](Object& o) {
        for (const auto& c : o.components())
            for (const auto& op : c->type().operations)
                if (op.runs) {
                    index.emplace(std::make_pair(c.get(), &op), calls.size());
                    calls.push_back({c.get(), &op});
                }
    });
    // From each, the calls of its list to operations that run a list in turn.
    std::vector<std::vector<std::size_t>> next(calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const EventList* list = calls[i].op->runs(*calls[i].component);
        // The node stays without edges, so the numbering holds and it cannot be part of a cycle.
        if (!list) continue;
        for (const BoundCall& b : list->calls()) {
            if (!b.target_handle.alive()) continue;
            // Calls to operations that run no list are not in the index and end the chain here.
            if (auto it = index.find({b.target, b.operation}); it != index.end()) next[i].push_back(it->second);
        }
    }
    std::vector<CallCycle> out;
    for (const auto& set : cyclic_sets(next)) {
        CallCycle cycle{calls[set.front()].component, {}};
        for (std::size_t i : way_round(next, set)) cycle.calls.push_back(call_name(calls[i]));
        out.push_back(std::move(cycle));
    }
    return out;
}

}  // namespace ts
