#include "platform/handle.h"

namespace ts {

WeakHandle HandleTable::acquire() {
    std::uint32_t slot;
    if (!free_slots_.empty()) {
        slot = free_slots_.back();
        free_slots_.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(generations_.size());
        generations_.push_back(0);
    }
    // Generation 0 never names a live thing, so a wrapped counter skips it.
    std::uint32_t gen = generations_[slot] + 1;
    if (gen == 0) gen = 1;
    generations_[slot] = gen;
    ++live_;
    return {this, slot, gen};
}

void HandleTable::release(const WeakHandle& h) {
    // Any change makes the old handles stale; the next acquire moves it on again.
    generations_[h.slot] += 1;
    if (generations_[h.slot] == 0) generations_[h.slot] = 1;
    free_slots_.push_back(h.slot);
    --live_;
}

}  // namespace ts
