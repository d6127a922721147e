/*
 * Hands out frames by size class: allocate pops the class's free list, or else carve cuts the next
 * frame from the newest slab and calls new_slab when that runs out. deallocate masks the frame's
 * address to reach the slab header, which says where the frame goes back. Under AddressSanitizer a
 * frame on a free list is poisoned, so a late use is reported.
 */
#include "platform/frame_pool.h"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TS_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define TS_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define TS_POISON(p, n) ((void)(p), (void)(n))
#define TS_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace ts {

namespace {
void* aligned_block(std::size_t alignment, std::size_t bytes) {
    void* p = nullptr;
    if (posix_memalign(&p, alignment, bytes) != 0) throw std::bad_alloc();
    return p;
}
}  // namespace

FramePool::~FramePool() {
    for (void* b : blocks_) std::free(b);
}

void* FramePool::allocate(FramePool* pool, std::size_t bytes) {
    // 200 bytes give class (200 + 63) / 64 - 1 = 3, a frame of 256. Zero bytes wrap to a huge
    // class and so take the path below.
    const std::size_t cls = class_of(bytes);
    if (!pool || cls >= kClasses) return allocate_alone(pool ? pool->owner_ : nullptr, bytes);
    void* frame;
    if (FreeFrame* f = pool->free_[cls]) {
        TS_UNPOISON(f, sizeof(FreeFrame));
        pool->free_[cls] = f->next;
        frame = f;
    } else {
        frame = pool->carve(cls);
    }
    TS_UNPOISON(frame, (cls + 1) * kLine);
    return frame;
}

void FramePool::deallocate(void* frame, std::size_t bytes) noexcept {
    SlabHeader* h = header_of(frame);
    FramePool* pool = h->pool;
    if (!pool) {
        std::free(h);
        return;
    }
    // `bytes` must be the size given to allocate: another class would put the frame on the wrong
    // list.
    const std::size_t cls = class_of(bytes);
    auto* f = static_cast<FreeFrame*>(frame);
    f->next = pool->free_[cls];
    pool->free_[cls] = f;
    TS_POISON(frame, (cls + 1) * kLine);
}

void* FramePool::allocate_alone(void* owner, std::size_t bytes) {
    // Aligned like a slab whatever its size, because header_of clears the low address bits.
    auto* h = static_cast<SlabHeader*>(aligned_block(kSlabBytes, sizeof(SlabHeader) + bytes));
    h->pool = nullptr;
    h->owner = owner;
    return h + 1;
}

void* FramePool::carve(std::size_t cls) {
    const std::size_t size = (cls + 1) * kLine;
    // Both pointers start null, so a class's first frame comes through here too. The old slab's
    // tail stays unused.
    if (static_cast<std::size_t>(bump_end_[cls] - bump_[cls]) < size) {
        auto* h = reinterpret_cast<SlabHeader*>(new_slab());
        h->pool = this;
        h->owner = owner_;
        bump_[cls] = reinterpret_cast<char*>(h + 1);
        bump_end_[cls] = reinterpret_cast<char*>(h) + kSlabBytes;
    }
    void* frame = bump_[cls];
    bump_[cls] += size;
    return frame;
}

char* FramePool::new_slab() {
    // Room first: a push_back that threw after the block was made would leak it.
    blocks_.reserve(blocks_.size() + 1);
    ++slabs_;
#if defined(__EMSCRIPTEN__)
    constexpr bool kHugePages = false;  // a browser's memory has no huge pages: slabs one by one
#else
    constexpr bool kHugePages = true;
#endif
    if (!kHugePages || slabs_ <= kBlockBytes / kSlabBytes) {
        blocks_.push_back(aligned_block(kSlabBytes, kSlabBytes));
        return static_cast<char*>(blocks_.back());
    }
    if (block_next_ == block_end_) {
        blocks_.push_back(aligned_block(kBlockBytes, kBlockBytes));
        block_next_ = static_cast<char*>(blocks_.back());
        block_end_ = block_next_ + kBlockBytes;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        madvise(block_next_, kBlockBytes, MADV_HUGEPAGE);  // advice only: without it, small pages
#endif
    }
    char* slab = block_next_;
    block_next_ += kSlabBytes;
    return slab;
}

}  // namespace ts
