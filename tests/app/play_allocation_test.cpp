// Once warm, toysim play's frame loop allocates nothing for frames that make no effect:
// not for the runs parked on short and long waits, not for a run started and ended in
// every frame, not for the script's inputs that are not due yet.
#include <streambuf>

#include "allocation_count.h"
#include "app_support.h"
#include "platform/engine.h"

namespace ts::testing {
namespace {

// Busy without a visible effect: a run every frame, a loop on a short wait and one on
// a wait longer than a round of the wheel's first level.
class Idler : public Component {
    TS_COMPONENT(Idler)
public:
    Idler() { request_frames(); }
    long steps = 0;
    void on_start() override {
        start_sequence("Loop", Loop(0.5));
        start_sequence("LongLoop", Loop(40));
    }
    void on_frame() override { start_sequence("BlipWithANameLongerThanAStringKeepsInPlace", Blip()); }

private:
    Sequence Loop(double seconds) {
        for (;;) {
            ++steps;
            co_await wait_seconds(seconds);
        }
    }
    Sequence Blip() {
        ++steps;
        co_await wait_seconds(0.02);
        ++steps;
    }
};
void Idler::bind(Binder<Idler>&) {}
TS_REGISTER_COMPONENT(Idler)

class Nowhere : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

TEST(PlayAllocations, FramesWithoutEffectsAllocateNothingOnceWarm) {
#if !TOYSIM_COUNT_ALLOCATIONS
    GTEST_SKIP() << "counted in the normal build";
#else
    TempDir dir;
    std::string objects;
    for (int i = 0; i < 8; ++i) objects += (i ? "," : "") + std::string(R"({"name": "I)") + std::to_string(i) + R"(", "components": [{"Idler": {}}]})";
    objects += R"(, {"name": "Speaker", "components": [{"Probe": {}}]})";
    app::PlayOptions o;
    o.scene = dir.write("idle.json", R"({"objects": [{"name": "Canvas", "children": [)" + objects + "]}]}");
    // Inputs far ahead wait in the queue the whole time.
    std::string script = "0.5 call Probe.Ping\n";
    for (int i = 0; i < 50; ++i) script += std::to_string(500 + i) + " call Probe.Ping\n";
    o.script = dir.write("idle.play", script);
    for (const char* format : {"text", "jsonl"}) {
        o.format = format;
        auto allocations_until = [&](double seconds) {
            Nowhere nowhere;
            std::ostream out(&nowhere);
            std::ostringstream err;
            std::istringstream in;
            o.until = seconds;
            app::PlayStats stats;
            const std::size_t before = allocations();
            EXPECT_EQ(app::run_play(o, out, err, in, &stats), 0) << err.str();
            const std::size_t made = allocations() - before;
            EXPECT_EQ(stats.frames, static_cast<std::int64_t>(seconds * 120) + 1);
            return made;
        };
        // Both runs load, start and warm up alike (the wheel's buffers have grown to their
        // sizes after a few of the longest waits); the second also runs 30 s more.
        const std::size_t warm = allocations_until(120);
        EXPECT_EQ(allocations_until(150), warm) << format;
    }
#endif
}

}  // namespace
}  // namespace ts::testing
