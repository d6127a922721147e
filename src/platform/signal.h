#pragma once
// A notification with subscribers. Each subscriber may name an owner; a subscriber
// whose owner is gone is skipped and forgotten, so a dead component never gets a call.
#include <functional>
#include <utility>
#include <vector>

#include "platform/handle.h"

namespace ts {

template <class... Args>
class Signal {
public:
    int connect(std::function<void(Args...)> fn, WeakHandle owner = {}) {
        slots_.push_back({next_, owner, owner.generation != 0, std::move(fn)});
        return next_++;
    }
    void disconnect(int id) {
        std::erase_if(slots_, [id](const Slot& s) { return s.id == id; });
    }
    void disconnect_all() { slots_.clear(); }
    std::size_t size() const { return slots_.size(); }

    void emit(Args... args) {
        // A subscriber may connect or disconnect while it runs: call a copy.
        auto current = slots_;
        for (auto& s : current) {
            if (s.owned && !s.owner.alive()) continue;
            bool still = false;
            for (const auto& live : slots_) still = still || live.id == s.id;
            if (still) s.fn(args...);
        }
        std::erase_if(slots_, [](const Slot& s) { return s.owned && !s.owner.alive(); });
    }

private:
    struct Slot {
        int id;
        WeakHandle owner;
        bool owned;
        std::function<void(Args...)> fn;
    };
    std::vector<Slot> slots_;
    int next_ = 1;
};

}  // namespace ts
