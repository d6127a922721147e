#pragma once
// Generation-checked handles. Everything that work crossing frames may point at
// (objects, components, assets) is Tracked: it owns a slot whose generation moves on
// when it dies, so a stale handle is detected instead of dereferenced.
#include <cstdint>
#include <cstddef>

namespace ts {

namespace detail {
// Generation of every slot, read on every scheduled step: a plain view (constant-
// initialised, so no guard on each read) of the table that handle.cpp owns.
inline const std::uint32_t* generation_data = nullptr;
inline std::size_t generation_count = 0;
}  // namespace detail

struct WeakHandle {
    std::uint32_t slot = 0;
    std::uint32_t generation = 0;  // 0 never names a live thing
    bool alive() const {
        return generation != 0 && slot < detail::generation_count && detail::generation_data[slot] == generation;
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
