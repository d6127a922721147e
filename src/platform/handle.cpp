#include "platform/handle.h"

#include <vector>

namespace ts {
namespace {
// One table per process; the engine runs on one thread, and a served engine
// keeps every scene object on its own thread.
struct SlotTable {
    std::vector<std::uint32_t> generations{0};  // slot 0 is never handed out
    std::vector<std::uint32_t> free_slots;
    std::uint32_t live = 0;
};
SlotTable& table() {
    static SlotTable t;
    detail::generation_data = t.generations.data();
    detail::generation_count = t.generations.size();
    return t;
}
}  // namespace

Tracked::Tracked() {
    auto& t = table();
    std::uint32_t slot;
    if (!t.free_slots.empty()) {
        slot = t.free_slots.back();
        t.free_slots.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(t.generations.size());
        t.generations.push_back(0);
        detail::generation_data = t.generations.data();
        detail::generation_count = t.generations.size();
    }
    std::uint32_t gen = t.generations[slot] + 1;
    if (gen == 0) gen = 1;
    t.generations[slot] = gen;
    handle_ = {slot, gen};
    ++t.live;
}

Tracked::~Tracked() {
    auto& t = table();
    // Odd/even does not matter; any change makes old handles stale.
    t.generations[handle_.slot] += 1;
    if (t.generations[handle_.slot] == 0) t.generations[handle_.slot] = 1;
    t.free_slots.push_back(handle_.slot);
    --t.live;
}

std::uint32_t live_tracked_count() { return table().live; }

}  // namespace ts
