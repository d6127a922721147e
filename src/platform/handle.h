#pragma once
// Generation-checked handles. Everything that work crossing frames may point at
// (objects, components, assets) is Tracked: it owns a slot whose generation moves on
// when it dies, so a stale handle is detected instead of dereferenced.
#include <cstdint>
#include <vector>

namespace ts {

namespace detail {
// Generation of every slot; slot 0 is never handed out. Read on every scheduled step,
// so the check is inline.
inline std::vector<std::uint32_t>& generations() {
    static std::vector<std::uint32_t> g{0};
    return g;
}
}  // namespace detail

struct WeakHandle {
    std::uint32_t slot = 0;
    std::uint32_t generation = 0;  // 0 never names a live thing
    bool alive() const {
        const auto& g = detail::generations();
        return generation != 0 && slot < g.size() && g[slot] == generation;
    }
    friend bool operator==(const WeakHandle&, const WeakHandle&) = default;
};

class Tracked {
public:
    Tracked();
    ~Tracked();
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;

    WeakHandle handle() const { return handle_; }

private:
    WeakHandle handle_;
};

// Slots in use (for leak checks in tests).
std::uint32_t live_tracked_count();

}  // namespace ts
