#pragma once
// A hierarchical wheel of frame-keyed buckets for entries that carry `due_time` and an
// `order()`, pushed with their due frame.
//
// Level 0 has one bucket per frame for the current round of 2^NearBits frames. Above it,
// each level has 64 buckets, each as long as the whole level below. An entry waits in the
// lowest level whose current span holds its due frame; when the wheel enters the span of
// a higher bucket, that bucket's entries move down. So a frame takes one level-0 bucket,
// and one frame in a round also empties one bucket per level it crosses: entries parked
// on long waits cost nothing while they wait, and each moves at most once per level.
//
// A level-0 bucket holds only entries due in its frame, and knows whether they were
// pushed in (due_time, order) order: taking it hands its buffer over, sorted only when
// they were not. Taken buffers come back through recycle() to a pool, and the next empty
// bucket to fill takes the most recently returned one, so the buffers in use stay few and
// hot whatever the number of buckets, and once the pool and the upper buckets have grown
// to the steady state nothing is allocated.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

namespace ts {

template <class Entry, int NearBits = 10>
class TimerWheel {
    static_assert(std::is_trivially_copyable_v<Entry>, "entries are moved as bytes");

public:
    // The due frame of an entry that never comes due: it waits apart, never looked at.
    static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

    // Entries taken for one frame, in due order; give them back with recycle().
    struct Taken {
        Entry* data = nullptr;
        std::uint32_t size = 0;
        std::uint32_t capacity = 0;
    };

    TimerWheel() : near_(kNear), far_(kLevels * kFar) {
        pool_.reserve(16);
        far_pool_.reserve(16);
    }
    ~TimerWheel() {
        for (auto& b : near_) release(b.buf);
        for (auto& t : pool_) release(t);
    }
    TimerWheel(const TimerWheel&) = delete;
    TimerWheel& operator=(const TimerWheel&) = delete;

    static bool before(const Entry& a, const Entry& b) {
        return a.due_time != b.due_time ? a.due_time < b.due_time : a.order() < b.order();
    }

    // `due` is later than the last frame taken, or kNever.
    void push(const Entry& e, std::int64_t due) {
        slot_for(due, e.due_time, e.order()) = e;
        ++count_;
    }
    // The same for an entry with this due time and order, whose other members the caller
    // sets in the slot returned: built in place, it never takes a trip through the stack.
    Entry& emplace(std::int64_t due, double due_time, std::uint64_t order) {
        Entry& e = slot_for(due, due_time, order);
        e.due_time = due_time;
        ++count_;
        return e;
    }

    // Takes the entries due by `frame` (normally the frame after the last one taken).
    // Entries pushed while they run land in buckets, never in the taken buffer.
    Taken take_due(std::int64_t frame) {
        Taken out;
        while (now_ < frame) {
            ++now_;
            if ((now_ & (kNear - 1)) == 0) cascade();
            if (now_ < frame) append(out, near_[slot0(now_)]);  // skipped frames come late, not never
        }
        append(out, near_[slot0(frame)]);
        count_ -= out.size;
        return out;
    }

    void recycle(Taken& t) {
        if (t.capacity != 0) {
            t.size = 0;
            pool_.push_back(t);
        }
        t = Taken{};
    }

    std::size_t size() const { return count_; }

    // Calls f(e) on every entry; `with_never` includes those that never come due.
    template <class F>
    void for_each(F&& f, bool with_never = true) const {
        for (const auto& b : near_)
            for (std::uint32_t i = 0; i < b.buf.size; ++i) f(b.buf.data[i]);
        for (const auto& slot : far_)
            for (const auto& x : slot) f(x.e);
        if (with_never)
            for (const auto& e : never_) f(e);
    }

    // Removes the entries for which drop(e) is true (it may act on them first).
    template <class F>
    void remove_if(F&& drop) {
        std::size_t kept = 0;
        for (auto& b : near_) {
            std::uint32_t n = 0;
            for (std::uint32_t i = 0; i < b.buf.size; ++i)
                if (!drop(b.buf.data[i])) b.buf.data[n++] = b.buf.data[i];
            b.buf.size = n;  // still in order if it was; the last key stays an upper bound
            kept += n;
        }
        for (auto& slot : far_) {
            std::erase_if(slot, [&](const Far& x) { return drop(x.e); });
            kept += slot.size();
        }
        std::erase_if(never_, drop);
        count_ = kept + never_.size();
    }

    // Moves every entry to the due frame refresh(e) gives (after a change of frame step).
    template <class F>
    void rekey(F&& refresh) {
        std::vector<Entry> all;
        all.reserve(count_);
        for_each([&](const Entry& e) { all.push_back(e); });
        for (auto& b : near_) {
            b.buf.size = 0;
            b.reset();
        }
        for (auto& slot : far_) slot.clear();
        never_.clear();
        for (const Entry& e : all) slot_for(refresh(e), e.due_time, e.order()) = e;
    }

private:
    static constexpr int kNearBits = NearBits;
    static constexpr std::size_t kNear = std::size_t{1} << kNearBits;  // frames of level 0
    static constexpr int kFarBits = 6;
    static constexpr std::size_t kFar = 64;  // buckets of each upper level
    static constexpr int kLevels = (63 - kNearBits + kFarBits - 1) / kFarBits;  // every frame count

    // The key of the entry pushed last: its due time's bits (due times here are finite
    // and not negative, so their bits order as they do) and its order.
    struct Bucket {
        Taken buf;
        std::uint64_t last_due = 0;
        std::uint64_t last_order = 0;
        bool unsorted = false;
        bool sorted() const { return !unsorted; }
        void reset() {
            last_due = 0;
            last_order = 0;
            unsorted = false;
        }
    };
    struct Far {
        Entry e;
        std::int64_t due;
        std::uint64_t order;  // the entry's, kept so that moving down reads nothing else
    };

    static std::size_t slot0(std::int64_t frame) { return static_cast<std::size_t>(frame) & (kNear - 1); }
    static int shift(int level) { return kNearBits + kFarBits * (level - 1); }  // levels from 1

    // Room for an entry due in frame `due`, with the bucket's order kept track of.
    Entry& slot_for(std::int64_t due, double due_time, std::uint64_t order) {
        const auto diff = static_cast<std::uint64_t>(due ^ now_);
        if (diff < kNear) [[likely]] {
            Bucket& b = near_[slot0(due)];
            const auto bits = std::bit_cast<std::uint64_t>(due_time);
            b.unsorted |= !(bits > b.last_due || (bits == b.last_due && order > b.last_order));
            b.last_due = bits;
            b.last_order = order;
            if (b.buf.size == b.buf.capacity) [[unlikely]] grow(b.buf);
            return b.buf.data[b.buf.size++];
        }
        return far_slot(due, diff, order);
    }

    [[gnu::noinline]] Entry& far_slot(std::int64_t due, std::uint64_t diff, std::uint64_t order) {
        if (due == kNever) return never_.emplace_back();
        const int top_bit = 63 - std::countl_zero(diff);
        const int level = (top_bit - kNearBits) / kFarBits + 1;
        auto& slot = far_[static_cast<std::size_t>(level - 1) * kFar + ((static_cast<std::uint64_t>(due) >> shift(level)) & (kFar - 1))];
        if (slot.capacity() == 0 && !far_pool_.empty()) {
            slot.swap(far_pool_.back());
            far_pool_.pop_back();
        }
        return slot.emplace_back(Far{Entry{}, due, order}).e;
    }

    // now_ has entered a new round of level 0: the upper buckets whose span starts here
    // move their entries down, highest level first.
    [[gnu::noinline]] void cascade() {
        int top = 1;
        while (top < kLevels && (static_cast<std::uint64_t>(now_) & ((std::uint64_t{1} << shift(top + 1)) - 1)) == 0) ++top;
        for (int level = top; level >= 1; --level) {
            auto& slot = far_[static_cast<std::size_t>(level - 1) * kFar + ((static_cast<std::uint64_t>(now_) >> shift(level)) & (kFar - 1))];
            if (slot.empty()) continue;
            std::vector<Far> moving;
            moving.swap(slot);
            for (const Far& x : moving) slot_for(x.due, x.e.due_time, x.order) = x.e;  // lower levels only
            moving.clear();
            far_pool_.push_back(std::move(moving));
        }
    }

    // Hands a bucket's entries to `out`: its buffer itself when `out` is empty.
    void append(Taken& out, Bucket& b) {
        if (b.buf.size == 0) return;
        const bool sorted = b.sorted() && out.size == 0;
        if (out.size == 0) {
            if (out.capacity != 0) pool_.push_back(out);
            out = b.buf;
            b.buf = Taken{};
        } else {
            for (std::uint32_t i = 0; i < b.buf.size; ++i) {
                if (out.size == out.capacity) grow(out);
                out.data[out.size++] = b.buf.data[i];
            }
            b.buf.size = 0;
        }
        b.reset();
        if (!sorted) std::sort(out.data, out.data + out.size, before);
    }

    [[gnu::noinline]] void grow(Taken& t) {
        if (t.capacity == 0 && !pool_.empty()) {
            t = pool_.back();
            pool_.pop_back();
            return;
        }
        const std::uint32_t size = t.size;
        const std::uint32_t capacity = t.capacity ? 2 * t.capacity : 16;
        auto* data = static_cast<Entry*>(::operator new(sizeof(Entry) * capacity));
        std::copy(t.data, t.data + size, data);
        release(t);
        t = Taken{data, size, capacity};
    }
    static void release(Taken& t) {
        if (t.data) ::operator delete(t.data);
        t = Taken{};
    }

    std::vector<Bucket> near_;
    std::vector<std::vector<Far>> far_;  // kLevels rows of kFar buckets
    std::vector<std::vector<Far>> far_pool_;  // buffers of emptied upper buckets
    std::vector<Entry> never_;
    std::vector<Taken> pool_;
    std::int64_t now_ = 0;  // the last frame taken
    std::size_t count_ = 0;
};

}  // namespace ts
