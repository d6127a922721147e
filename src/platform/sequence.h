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
// Only wait_seconds() may be awaited inside a Sequence.
#include <concepts>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include "platform/handle.h"

namespace ts {

class Component;
class Scheduler;

class [[nodiscard]] Sequence {
public:
    struct promise_type {
        Component* owner = nullptr;
        WeakHandle owner_handle;
        std::uint32_t epoch = 0;
        std::uint64_t order = 0;
        Scheduler* scheduler = nullptr;
        const std::string* name = nullptr;  // interned by the scheduler: frames stay small
        std::exception_ptr fault;

        Sequence get_return_object() { return Sequence(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { fault = std::current_exception(); }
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

// A delay in seconds as authored. A float (a scene's float field, a float argument) is
// widened to the double of the shortest decimal that reads back as that float, so 0.3f
// waits 0.3 s, not 0.30000001192…: it lands on the frame and in the due order of 0.3.
double widen_authored(float seconds);
struct Delay {
    double seconds;
    constexpr Delay(double s) : seconds(s) {}
    Delay(float s) : seconds(widen_authored(s)) {}
    template <std::integral I>
    constexpr Delay(I s) : seconds(static_cast<double>(s)) {}
};

struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const;
    void await_resume() const noexcept {}
};

// Suspends the sequence for `d` seconds of game time, counted from the current step.
// A wait of 0 (or less) resumes in a later frame; one past the representable range of
// frames (or NaN) never resumes.
inline WaitSeconds wait_seconds(Delay d) { return WaitSeconds{d.seconds}; }

}  // namespace ts

// WaitSeconds::await_suspend is defined inline there: it runs at every wait.
#include "platform/scheduler.h"
