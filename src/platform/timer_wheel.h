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
        auto& b = buckets_[index(e.due_frame)];
        if (b.capacity() == 0 && !pool_.empty()) {
            b = std::move(pool_.back());
            pool_.pop_back();
        }
        b.push_back(e);
        ++count_;
    }

    // Moves the entries due by `frame` into `out`, in due-time then `order` order.
    // Entries pushed while `out` is being run land in buckets, never in `out`.
    void take_due(std::int64_t frame, std::vector<Entry>& out) {
        auto& b = buckets_[index(frame)];
        if (b.empty()) return;
        out = std::move(b);
        b = std::vector<Entry>();
        std::size_t keep = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            if (out[i].due_frame <= frame) {
                if (keep != i) out[keep] = out[i];
                ++keep;
            }
            else push_back_quiet(b, out[i]);  // a later round of the wheel
        }
        out.resize(keep);
        count_ -= keep;
        auto before = [](const Entry& x, const Entry& y) { return x.due_time != y.due_time ? x.due_time < y.due_time : x.order < y.order; };
        // Entries parked by one frame's steps arrive already in order; sort only when not.
        if (!std::is_sorted(out.begin(), out.end(), before)) std::sort(out.begin(), out.end(), before);
    }

    // Returns a buffer that take_due filled.
    void recycle(std::vector<Entry>& out) {
        out.clear();
        if (out.capacity() != 0) pool_.push_back(std::move(out));
        out = std::vector<Entry>();
    }

    // Removes the entries for which `drop(e)` is true (it may act on them first).
    template <class F>
    void remove_if(F&& drop) {
        for (auto& b : buckets_) {
            const std::size_t before = b.size();
            std::erase_if(b, drop);
            count_ -= before - b.size();
        }
    }

    // Re-keys every entry with `refresh(e)` (which sets a new due_frame).
    template <class F>
    void rekey(F&& refresh) {
        std::vector<Entry> all;
        for (auto& b : buckets_) {
            for (auto& e : b) all.push_back(e);
            b.clear();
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
            for (const auto& e : b) f(e);
    }

    std::size_t size() const { return count_; }

private:
    static std::size_t index(std::int64_t frame) { return static_cast<std::size_t>(frame) & (kBuckets - 1); }
    void push_back_quiet(std::vector<Entry>& b, const Entry& e) {
        if (b.capacity() == 0 && !pool_.empty()) {
            b = std::move(pool_.back());
            pool_.pop_back();
        }
        b.push_back(e);
    }

    std::vector<std::vector<Entry>> buckets_;
    std::vector<std::vector<Entry>> pool_;
    std::size_t count_ = 0;
};

}  // namespace ts
