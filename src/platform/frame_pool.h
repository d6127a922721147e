#pragma once
// Memory for the coroutine frames of one scheduler's sequences.
//
// Frames come in size classes of whole cache lines, carved from 64 KiB slabs aligned to
// their size; a freed frame goes on its class's free list and the next frame of that
// class takes the most recently freed one. So a frame never shares a cache line with
// another, a frame of up to 64 bytes is one line, and once the pool holds as many frames
// as were ever alive at once, starting and ending runs allocates nothing.
//
// A frame finds its pool (and the pool's owner) from its own address: the slab header
// sits at the slab's start. Frames larger than the largest class, and frames made with no
// pool at hand, get a slab of their own that goes when they do.
//
// Past its first 2 MiB of slabs, the pool takes them 32 at a time from 2 MiB blocks that
// the system may back with huge pages: a step touches one frame among many, wherever it
// lies, and a miss in the address translation cost as much as the frame's own miss. (The
// browser build, whose memory has no huge pages, takes slabs one at a time.)
//
// The pool holds at most its peak of live frames; it must outlive every frame it gave out.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ts {

class FramePool {
public:
    static constexpr std::size_t kLine = 64;
    static constexpr std::size_t kSlabBytes = 64 * 1024;
    static constexpr std::size_t kClasses = 32;  // 64 to 2,048 bytes in steps of a line

    explicit FramePool(void* owner) : owner_(owner) {}
    ~FramePool();
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;

    // A frame of `bytes`, cache-line aligned. `pool` may be null (a slab of its own).
    static void* allocate(FramePool* pool, std::size_t bytes);
    static void deallocate(void* frame, std::size_t bytes) noexcept;
    // What the pool that gave out `frame` was made for (null for a frame with no pool).
    static void* owner_of(const void* frame) {
        return header_of(frame)->owner;
    }

private:
    struct alignas(kLine) SlabHeader {
        FramePool* pool;  // null: a slab of its own
        void* owner;
    };
    struct FreeFrame {
        FreeFrame* next;
    };
    static SlabHeader* header_of(const void* frame) {
        return reinterpret_cast<SlabHeader*>(reinterpret_cast<std::uintptr_t>(frame) & ~(kSlabBytes - 1));
    }
    static std::size_t class_of(std::size_t bytes) { return (bytes + kLine - 1) / kLine - 1; }
    static constexpr std::size_t kBlockBytes = 2 * 1024 * 1024;
    static void* allocate_alone(void* owner, std::size_t bytes);
    void* carve(std::size_t cls);
    char* new_slab();

    void* owner_;
    FreeFrame* free_[kClasses] = {};
    char* bump_[kClasses] = {};  // next unused frame in the class's newest slab
    char* bump_end_[kClasses] = {};
    std::vector<void*> blocks_;  // what the pool frees: slabs, then 2 MiB blocks of slabs
    std::size_t slabs_ = 0;
    char* block_next_ = nullptr;  // next unused slab of the newest block
    char* block_end_ = nullptr;
};

}  // namespace ts
