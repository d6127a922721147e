#pragma once
// Timed sequences: C++20 coroutines owned by the component that starts them.
//
// Start policy: a Sequence is created suspended and does nothing until
// Component::start_sequence() takes it; that runs its first step at once, inside the
// starting call, up to its first `co_await wait_seconds(s)`. From then on the scheduler
// owns the frame: it resumes the run in the first frame whose game time has reached the
// wait (never the frame that set it), and drops the run, destroying the suspended
// frame, once its owner has left the active hierarchy or been destroyed.
//
// A sequence is a member coroutine of a component (anything else does not compile): its
// frame comes from the pool of that component's scheduler, the promise keeps two indices
// into the scheduler's tables, the start order and the length of its wait, and a wait is
// a plain number that leaves no awaiter in the frame; so a small sequence is one cache
// line.
// Only wait_seconds() may be awaited inside a Sequence.
#include <concepts>
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "platform/due_time.h"
#include "platform/frame_pool.h"

namespace ts {

class Component;
class Scheduler;

// A wait of some seconds: what wait_seconds() gives and a sequence awaits. A number, not
// an object: a class awaited in a coroutine takes room in its frame at each co_await.
enum class WaitSeconds : std::uint64_t {};

// The pool for a frame of a sequence of `owner`: its scheduler's (in scheduler.cpp).
FramePool* frame_pool_of(const Component& owner);

class [[nodiscard]] Sequence {
public:
    struct promise_type {
        std::uint32_t owner = 0;  // the owner's row in the scheduler's table of owners
        std::uint32_t name = 0;   // the run's name, interned by the scheduler
        std::uint64_t order = 0;  // start order, which breaks ties of due time
        double wait = 0;          // seconds of the wait it is suspended at

        // The coroutine's own object comes first among the arguments of a member coroutine.
        // Inlined, so that g++ does not take the plain delete below for a mismatch of this
        // placement form (-Wmismatched-new-delete).
        template <class Self, class... Args>
            requires std::derived_from<std::remove_cv_t<Self>, Component>
        [[gnu::always_inline]] static void* operator new(std::size_t bytes, Self& self, Args&&...) {
            return FramePool::allocate(frame_pool_of(self), bytes);
        }
        static void* operator new(std::size_t) = delete;
        static void operator delete(void* frame, std::size_t bytes) noexcept { FramePool::deallocate(frame, bytes); }

        Sequence get_return_object() { return Sequence(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept;  // hands the fault to the scheduler, which reports it
        // The scheduler parks the run once the step has returned to it.
        std::suspend_always await_transform(WaitSeconds w) noexcept {
            wait = __builtin_bit_cast(double, w);  // the browser build's library has no std::bit_cast
            return {};
        }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Sequence(Sequence&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Sequence& operator=(Sequence&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;
    // A sequence never started is destroyed before its first step ran.
    ~Sequence() {
        if (h_) h_.destroy();
    }

    // Hands the suspended frame to the caller (the component that starts it).
    Handle release() { return std::exchange(h_, {}); }

private:
    explicit Sequence(Handle h) : h_(h) {}
    Handle h_;
};

// Suspends the sequence for `seconds` of game time, counted from the current step.
// A wait of 0 (or less) resumes in a later frame; one past the representable range of
// frames (or NaN) never resumes. A float is widened as Delay widens it.
constexpr WaitSeconds wait_seconds(double seconds) { return __builtin_bit_cast(WaitSeconds, seconds); }
inline WaitSeconds wait_seconds(float seconds) { return wait_seconds(widen_authored(seconds)); }
template <std::integral I>
constexpr WaitSeconds wait_seconds(I seconds) {
    return wait_seconds(static_cast<double>(seconds));
}

}  // namespace ts

// The promise's unhandled_exception is defined there.
#include "platform/scheduler.h"
