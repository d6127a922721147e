#pragma once
// Generation-checked handles. Everything that work crossing frames may point at
// (objects, components, assets) is Tracked: it owns a slot in its engine's handle table
// whose generation moves on when it dies, so a stale handle is detected instead of
// dereferenced. Each engine has its own table, so engines on different threads share
// nothing; a handle names its table and must not outlive that engine.
#include <cstdint>
#include <vector>

namespace ts {

class HandleTable;

struct WeakHandle {
    HandleTable* table = nullptr;  // null: names nothing
    std::uint32_t slot = 0;
    std::uint32_t generation = 0;
    inline bool alive() const;
    friend bool operator==(const WeakHandle&, const WeakHandle&) = default;
};

class HandleTable {
public:
    HandleTable() = default;
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;

    bool current(std::uint32_t slot, std::uint32_t generation) const {
        return slot < generations_.size() && generations_[slot] == generation;
    }
    // The same for a slot this table handed out (slots are never taken back).
    bool holds(std::uint32_t slot, std::uint32_t generation) const { return generations_[slot] == generation; }
    // Slots in use (for leak checks).
    std::uint32_t live() const { return live_; }

private:
    friend class Tracked;
    WeakHandle acquire();
    void release(const WeakHandle& h);

    std::vector<std::uint32_t> generations_{0};  // slot 0 is never handed out
    std::vector<std::uint32_t> free_slots_;
    std::uint32_t live_ = 0;
};

inline bool WeakHandle::alive() const { return table && table->current(slot, generation); }

class Tracked {
public:
    Tracked() = default;
    ~Tracked() {
        if (handle_.table) handle_.table->release(handle_);
    }
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;

    // Empty (never alive) until tracked.
    WeakHandle handle() const { return handle_; }
    // Gives this a slot in `table`, once: done by whatever adds it to an engine.
    void track(HandleTable& table) {
        if (!handle_.table) handle_ = table.acquire();
    }

private:
    WeakHandle handle_;
};

}  // namespace ts
