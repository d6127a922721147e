// The scheduler's steady state allocates nothing: once the runs that exist are parked
// and every bucket has been used once, frames only move entries between buffers.
#include <atomic>
#include <cstdlib>
#include <new>

#include "support/scene_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
#define TOYSIM_COUNT_ALLOCATIONS 0  // the sanitizer owns operator new
#else
#define TOYSIM_COUNT_ALLOCATIONS 1
namespace {
std::atomic<long> g_allocations{0};
}
void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace ts {
namespace {

class Ticker : public Component {
    TS_COMPONENT(Ticker)
public:
    int ticks = 0;
    void Begin() { start_sequence("Tick", Tick()); }
    void Later() { call_later("Again", 0.05); }
    void Again() {
        ++ticks;
        call_later("Again", 0.05);
    }

private:
    Sequence Tick() {
        for (;;) {
            ++ticks;
            co_await wait_seconds(0.05);
        }
    }
};
void Ticker::bind(Binder<Ticker>& b) {
    b.operation("Begin", &Ticker::Begin);
    b.operation("Later", &Ticker::Later);
    b.operation("Again", &Ticker::Again);
}
TS_REGISTER_COMPONENT(Ticker)

class AllocationTest : public testing::SceneTest {};

TEST_F(AllocationTest, NoHeapAllocationPerFrameOnceRunsAndCallsAreParked) {
#if !TOYSIM_COUNT_ALLOCATIONS
    GTEST_SKIP() << "counted in the normal build";
#else
    auto& t = add<Ticker>("Ticker");
    start();
    for (int i = 0; i < 1000; ++i) {
        t.Begin();
        if (i % 10 == 0) t.Later();
        engine.step();
    }
    // A 6-frame period meets every one of the 1024 buckets within lcm(6, 1024) frames.
    run_for(30);
    const int before_ticks = t.ticks;
    const long before = g_allocations.load();
    run_for(5);
    EXPECT_EQ(g_allocations.load() - before, 0);
    EXPECT_GT(t.ticks - before_ticks, 1000 * 90);
#endif
}

}  // namespace
}  // namespace ts
