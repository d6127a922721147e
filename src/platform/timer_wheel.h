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
//
// A bit per bucket tells whether it holds entries, so the latest entries are found
// without looking at the empty buckets after them.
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
            if (now_ < frame) append(out, slot0(now_));  // skipped frames come late, not never
        }
        append(out, slot0(frame));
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

    // Calls f(e) on the entries that come due, a bucket at a time from the latest due
    // frame back, as long as more(frame) holds for the latest frame the next bucket may
    // hold.
    template <class F, class More>
    void for_each_latest_first(F&& f, More&& more) const {
        for (int level = kLevels; level >= 1; --level) {
            for (std::uint64_t bits = far_occupied_[level - 1]; bits != 0;) {
                const int i = 63 - std::countl_zero(bits);
                bits &= ~(std::uint64_t{1} << i);
                if (!more(far_last_frame(level, i))) return;
                for (const Far& x : far_[static_cast<std::size_t>(level - 1) * kFar + static_cast<std::size_t>(i)]) f(x.e);
            }
        }
        const auto round = static_cast<std::uint64_t>(now_) & ~std::uint64_t{kNear - 1};
        for (std::size_t w = kNear / 64; w-- > 0;) {
            for (std::uint64_t bits = near_occupied_[w]; bits != 0;) {
                const int i = 63 - std::countl_zero(bits);
                bits &= ~(std::uint64_t{1} << i);
                const std::size_t slot = w * 64 + static_cast<std::size_t>(i);
                if (!more(static_cast<std::int64_t>(round | slot))) return;
                const Bucket& b = near_[slot];
                for (std::uint32_t k = 0; k < b.buf.size; ++k) f(b.buf.data[k]);
            }
        }
    }

    // Removes the entries for which drop(e) is true (it may act on them first).
    template <class F>
    void remove_if(F&& drop) {
        std::size_t kept = 0;
        for (std::size_t s = 0; s < kNear; ++s) {
            Bucket& b = near_[s];
            std::uint32_t n = 0;
            for (std::uint32_t i = 0; i < b.buf.size; ++i)
                if (!drop(b.buf.data[i])) b.buf.data[n++] = b.buf.data[i];
            b.buf.size = n;  // still in order if it was; the last key stays an upper bound
            if (n == 0) clear_bit(near_occupied_[s / 64], s % 64);
            kept += n;
        }
        for (std::size_t k = 0; k < far_.size(); ++k) {
            std::erase_if(far_[k], [&](const Far& x) { return drop(x.e); });
            if (far_[k].empty()) clear_bit(far_occupied_[k / kFar], k % kFar);
            kept += far_[k].size();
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
        std::fill(std::begin(near_occupied_), std::end(near_occupied_), 0);
        std::fill(std::begin(far_occupied_), std::end(far_occupied_), 0);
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
    static void set_bit(std::uint64_t& word, std::size_t bit) { word |= std::uint64_t{1} << bit; }
    static void clear_bit(std::uint64_t& word, std::size_t bit) { word &= ~(std::uint64_t{1} << bit); }
    // The latest frame that bucket i of `level` holds in the wheel's current span.
    std::int64_t far_last_frame(int level, int i) const {
        const int above = shift(level + 1);
        const std::uint64_t base = above >= 63 ? 0 : static_cast<std::uint64_t>(now_) & ~((std::uint64_t{1} << above) - 1);
        const std::uint64_t last = base + ((static_cast<std::uint64_t>(i) + 1) << shift(level)) - 1;
        return last > static_cast<std::uint64_t>(kNever) ? kNever : static_cast<std::int64_t>(last);
    }

    // Room for an entry due in frame `due`, with the bucket's order kept track of.
    Entry& slot_for(std::int64_t due, double due_time, std::uint64_t order) {
        const auto diff = static_cast<std::uint64_t>(due ^ now_);
        if (diff < kNear) [[likely]] {
            const std::size_t s = slot0(due);
            Bucket& b = near_[s];
            if (b.buf.size == 0) [[unlikely]] set_bit(near_occupied_[s / 64], s % 64);  // a bit per bucket that holds entries
            const auto bits = __builtin_bit_cast(std::uint64_t, due_time);
            // One comparison of (due time, order) as a 128-bit key: ties are common.
            using Key = unsigned __int128;
            b.unsorted |= ((Key{bits} << 64) | order) <= ((Key{b.last_due} << 64) | b.last_order);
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
        const std::size_t i = (static_cast<std::uint64_t>(due) >> shift(level)) & (kFar - 1);
        set_bit(far_occupied_[level - 1], i);
        auto& slot = far_[static_cast<std::size_t>(level - 1) * kFar + i];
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
            const std::size_t i = (static_cast<std::uint64_t>(now_) >> shift(level)) & (kFar - 1);
            auto& slot = far_[static_cast<std::size_t>(level - 1) * kFar + i];
            if (slot.empty()) continue;
            clear_bit(far_occupied_[level - 1], i);
            std::vector<Far> moving;
            moving.swap(slot);
            for (const Far& x : moving) slot_for(x.due, x.e.due_time, x.order) = x.e;  // lower levels only
            moving.clear();
            far_pool_.push_back(std::move(moving));
        }
    }

    // Hands a bucket's entries to `out`: its buffer itself when `out` is empty.
    void append(Taken& out, std::size_t s) {
        Bucket& b = near_[s];
        if (b.buf.size == 0) return;
        clear_bit(near_occupied_[s / 64], s % 64);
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
    std::uint64_t near_occupied_[kNear / 64] = {};
    std::uint64_t far_occupied_[kLevels] = {};
    std::int64_t now_ = 0;  // the last frame taken
    std::size_t count_ = 0;
};

}  // namespace ts
