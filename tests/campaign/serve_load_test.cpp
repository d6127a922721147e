// The server under load: 32 event streams (fast pages, one slow page that reconnects
// when it is cut off, one page that stops reading) while touches arrive at a steady
// rate on the shipped Torvane scene. Every page must see every effect in order, the
// slow and the stalled page must not hold up the others, and memory must stay bounded.
//
// Short by default; the long form (docs/reliability.md) sets TOYSIM_SERVE_LOAD_SECONDS
// and TOYSIM_SERVE_TOUCH_RATE.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "campaign_support.h"
#include "support/raw_http.h"

namespace ts::testing {
namespace {

using namespace std::chrono;

TEST(ServeLoad, ThirtyTwoStreamsKeepUpWithSteadyTouchesAndASlowPageHoldsUpNoOne) {
    const int seconds = env_int("TOYSIM_SERVE_LOAD_SECONDS", 4);
    const int rate = env_int("TOYSIM_SERVE_TOUCH_RATE", kSanitized ? 300 : 1000);
    CampaignServer server("Torvane");
    ASSERT_EQ(server.problem(), "");
    const std::vector<std::string> targets = server.touch_targets();
    ASSERT_GT(targets.size(), 10u);

    constexpr int kFast = 30;
    std::vector<std::unique_ptr<Page>> fast;
    for (int i = 0; i < kFast; ++i) fast.push_back(std::make_unique<Page>(server, Page::Pace::Fast));
    Page slow(server, Page::Pace::Slow);
    Page stalled(server, Page::Pace::Stalled);
    const auto streams_open = steady_clock::now() + seconds_to(5);
    while (server.session().streams() < kFast + 2 && steady_clock::now() < streams_open) std::this_thread::sleep_for(milliseconds(5));
    ASSERT_EQ(server.session().streams(), kFast + 2u);

    const long rss_start = resident_kib();
    std::atomic<long> sent{0}, accepted{0};
    std::atomic<bool> touching{true};
    std::vector<long> rss_samples;
    std::thread sampler([&] {
        while (touching) {
            rss_samples.push_back(resident_kib());
            std::this_thread::sleep_for(milliseconds(250));
        }
    });
    constexpr int kSenders = 4;
    std::vector<std::thread> senders;
    const auto start = steady_clock::now();
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&, s] {
            httplib::Client c("127.0.0.1", server.port());
            c.set_keep_alive(true);
            c.set_tcp_nodelay(true);
            const auto every = duration_cast<steady_clock::duration>(duration<double>(double(kSenders) / rate));
            auto next = start + every * s / kSenders;
            std::size_t pick = static_cast<std::size_t>(s) * 7;
            while (steady_clock::now() - start < seconds_to(seconds)) {
                std::this_thread::sleep_until(next);
                next += every;
                const std::string& path = targets[pick++ % targets.size()];
                auto r = c.Post("/api/touch", R"({"kind":"click","path":")" + path + "\"}", "application/json");
                ++sent;
                if (r && r->status == 202) ++accepted;
                else ADD_FAILURE() << "touch on " << path << ": " << (r ? r->status : -1) << (r ? " " + r->body : "");
            }
        });
    }
    for (auto& t : senders) t.join();
    const double touch_seconds = duration<double>(steady_clock::now() - start).count();

    // Every fast page reaches the last effect made so far.
    const std::uint64_t last = server.last_seq();
    const auto drained = steady_clock::now() + seconds_to(10);
    for (auto& p : fast)
        while (p->last_seq() < last && steady_clock::now() < drained) std::this_thread::sleep_for(milliseconds(5));
    touching = false;
    sampler.join();
    for (auto& p : fast) p->finish();
    slow.finish();
    stalled.finish();

    CampaignReport report("serve load");
    report.figure("seconds", touch_seconds);
    report.figure("touches sent", sent.load());
    report.figure("touches per second", sent.load() / touch_seconds);
    report.figure("effects", static_cast<double>(last));
    EXPECT_EQ(accepted.load(), sent.load());
    EXPECT_GE(sent.load() / touch_seconds, rate * 0.9);

    Lag fast_lag;
    // A touch on a hidden object is accepted and then taken by nothing, so each page sees
    // the inputs that reached the engine: the same ones, at most one per touch.
    const long inputs = fast.front()->check().inputs;
    EXPECT_GT(inputs, 0);
    EXPECT_LE(inputs, accepted.load());
    for (auto& p : fast) {
        const StreamCheck c = p->check();
        EXPECT_EQ(c.snapshots, 1);
        EXPECT_EQ(c.gaps, 0);
        EXPECT_EQ(c.cut_off, 0);
        EXPECT_EQ(c.scenes, 0) << "a touch loaded another scene: a shell control is among the targets";
        EXPECT_EQ(c.inputs, inputs);
        EXPECT_GE(p->last_seq(), last);
        fast_lag.merge(c.lag);
    }
    report.figure("fast pages' lag p50 (ms)", fast_lag.percentile(0.5));
    report.figure("fast pages' lag p99 (ms)", fast_lag.percentile(0.99));
    report.figure("fast pages' lag max (ms)", fast_lag.max());
    // A frame is 16.7 ms; a page held up by another would lag by the write timeout (5 s),
    // and waking every page once per message rather than once per frame lagged 300 ms.
    EXPECT_LT(fast_lag.percentile(0.99), kSanitized ? 500 : 100);
    EXPECT_LT(fast_lag.max(), kSanitized ? 2000 : 1000);

    const StreamCheck s = slow.check();
    report.figure("slow page: effects", s.effects);
    report.figure("slow page: times the server cut it off", s.cut_off);
    EXPECT_EQ(s.gaps, 0) << "a page cut off must not skip effects before it is cut";
    EXPECT_GE(s.snapshots, 1);

    const StreamCheck st = stalled.check();
    report.figure("stalled page: effects it took at the end", st.effects);
    report.figure("stalled page: cut off by the server", st.cut_off);
    EXPECT_EQ(st.gaps, 0);

    const long rss_peak = rss_samples.empty() ? rss_start : *std::max_element(rss_samples.begin(), rss_samples.end());
    report.figure("resident memory at start (MiB)", rss_start / 1024.0);
    report.figure("resident memory peak (MiB)", rss_peak / 1024.0);
    // Under AddressSanitizer freed memory sits in quarantine, so the figure only grows.
    if (!kSanitized) {
        EXPECT_LT(rss_peak - rss_start, 160 * 1024) << "memory grows with the load";
    }
}

}  // namespace
}  // namespace ts::testing
