#pragma once
// A wheel of frame-keyed buckets for entries that carry `due_frame`, `due_time` and
// `order`. Pushing is an append to one bucket; a frame takes only its own bucket.
//
// Buckets hold no buffer while empty: a bucket taken for its frame hands its buffer
// back to a pool, and the next bucket to fill takes the most recently returned one.
// So the buffers in use stay few and hot in the cache, however many buckets the
// wheel has, and once the pool holds enough of them nothing is allocated.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace ts {

template <class Entry>
class TimerWheel {
public:
    static constexpr std::size_t kBuckets = 1024;  // frames; later rounds wait in place

    TimerWheel() : buckets_(kBuckets) {}

    void push(const Entry& e) {
        Bucket& b = buckets_[index(e.due_frame)];
        if (b.items.capacity() == 0 && !pool_.empty()) {
            b.items = std::move(pool_.back());
            pool_.pop_back();
        }
        // Entries parked by one frame's steps arrive in order; note when one does not.
        if (!b.items.empty() && before(e, b.items.back())) b.unsorted = true;
        b.items.push_back(e);
        ++count_;
    }

    // Moves the bucket of `frame` into `out`, in due-time then `order` order. It may hold
    // entries of a later round of the wheel (due_frame > frame): the caller pushes those
    // back. Entries pushed while `out` is being run land in buckets, never in `out`.
    void take(std::int64_t frame, std::vector<Entry>& out) {
        Bucket& b = buckets_[index(frame)];
        if (b.items.empty()) return;
        out = std::move(b.items);
        b.items = std::vector<Entry>();
        count_ -= out.size();
        if (b.unsorted) std::sort(out.begin(), out.end(), before);
        b.unsorted = false;
    }

    // Returns a buffer that take() filled.
    void recycle(std::vector<Entry>& out) {
        out.clear();
        if (out.capacity() != 0) pool_.push_back(std::move(out));
        out = std::vector<Entry>();
    }

    // Removes the entries for which `drop(e)` is true (it may act on them first).
    template <class F>
    void remove_if(F&& drop) {
        for (auto& b : buckets_) {
            const std::size_t n = b.items.size();
            std::erase_if(b.items, drop);
            count_ -= n - b.items.size();
        }
    }

    // Re-keys every entry with `refresh(e)` (which sets a new due_frame).
    template <class F>
    void rekey(F&& refresh) {
        std::vector<Entry> all;
        for (auto& b : buckets_) {
            for (auto& e : b.items) all.push_back(e);
            b.items.clear();
            b.unsorted = false;
        }
        count_ = 0;
        for (auto& e : all) {
            refresh(e);
            push(e);
        }
    }

    template <class F>
    void for_each(F&& f) const {
        for (const auto& b : buckets_)
            for (const auto& e : b.items) f(e);
    }

    std::size_t size() const { return count_; }

private:
    struct Bucket {
        std::vector<Entry> items;
        bool unsorted = false;
    };
    static std::size_t index(std::int64_t frame) { return static_cast<std::size_t>(frame) & (kBuckets - 1); }
    static bool before(const Entry& x, const Entry& y) {
        return x.due_time != y.due_time ? x.due_time < y.due_time : x.order < y.order;
    }

    std::vector<Bucket> buckets_;
    std::vector<std::vector<Entry>> pool_;
    std::size_t count_ = 0;
};

}  // namespace ts
