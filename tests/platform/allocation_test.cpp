// Once warm, the engine's frame loop allocates nothing: parked runs and calls only move
// between buffers, starting and ending a run reuses a pooled frame (whatever the length
// of its name), long waits move down the wheel through pooled buffers, and queued inputs
// that are not yet due cost nothing.
#include <atomic>
#include <cstdlib>
#include <new>

#include "support/scene_fixture.h"

namespace {
std::atomic<long> g_allocations{0};
}
#if defined(__SANITIZE_ADDRESS__)
#define TOYSIM_COUNT_ALLOCATIONS 0  // the sanitizer owns operator new
#else
#define TOYSIM_COUNT_ALLOCATIONS 1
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
    int spawned = 0;
    void Begin() { start_sequence("Tick", Tick(0.05)); }
    void BeginLong() { start_sequence("Tick", Tick(40)); }
    void Later() { call_later("Again", 0.05); }
    void Again() {
        ++ticks;
        call_later("Again", 0.05);
    }
    // A short run under a name too long to fit a string's own buffer.
    void Spawn() {
        ++spawned;
        start_sequence("AShortRunWithAVeryLongNameIndeed", Short());
    }

private:
    Sequence Tick(double seconds) {
        for (;;) {
            ++ticks;
            co_await wait_seconds(seconds);
        }
    }
    Sequence Short() {
        co_await wait_seconds(0.02);
        co_await wait_seconds(0.01);
    }
};
void Ticker::bind(Binder<Ticker>& b) {
    TS_OPERATION(b, Begin);
    TS_OPERATION(b, Later);
    TS_OPERATION(b, Again);
}
TS_REGISTER_COMPONENT(Ticker)

class AllocationTest : public testing::SceneTest {
protected:
    long allocations_over(double seconds, int spawns_per_frame = 0, Ticker* t = nullptr) {
        const long before = g_allocations.load();
        const double end = engine.time() + seconds;
        while (engine.time() < end) {
            for (int i = 0; i < spawns_per_frame; ++i) t->Spawn();
            engine.step();
        }
        return g_allocations.load() - before;
    }
};

TEST_F(AllocationTest, NothingIsAllocatedPerFrameOrPerRunOnceWarm) {
#if !TOYSIM_COUNT_ALLOCATIONS
    GTEST_SKIP() << "counted in the normal build";
#else
    auto& t = add<Ticker>("Ticker");
    start();
    for (int i = 0; i < 1000; ++i) {
        t.Begin();
        if (i % 10 == 0) t.Later();
        if (i % 4 == 0) t.BeginLong();  // 40 s: waits in the wheel's higher levels
        engine.step();
    }
    // Every level-0 bucket, and the higher buckets that long waits pass through, used once.
    allocations_over(200, 3, &t);

    const int ticks = t.ticks;
    const int spawned = t.spawned;
    EXPECT_EQ(allocations_over(60, 3, &t), 0);
    EXPECT_GT(t.ticks - ticks, 1000 * 60 * 20);
    EXPECT_EQ(t.spawned - spawned, 3 * 60 * 120);
#endif
}

TEST_F(AllocationTest, QueuedInputsThatAreNotDueCostNothingPerFrame) {
#if !TOYSIM_COUNT_ALLOCATIONS
    GTEST_SKIP() << "counted in the normal build";
#else
    auto& t = add<Ticker>("Ticker");
    start();
    engine.step();
    int delivered = 0;
    for (int i = 0; i < 1000; ++i) engine.queue_input(100 + i * 0.001, [&delivered] { ++delivered; });
    t.Begin();
    allocations_over(1);
    EXPECT_EQ(allocations_over(5), 0);
    run_until(102);
    EXPECT_EQ(delivered, 1000);
#endif
}

}  // namespace
}  // namespace ts
