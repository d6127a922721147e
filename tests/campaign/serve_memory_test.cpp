// The server's memory under a flood of touches: clients send touches as fast as the
// server takes them on the Demo scene, on an object that makes no effect, so that the
// served timeline gets inputs and nothing else. Resident memory must level off and the
// timeline picture must stay within its cap however many touches came.
//
// Short by default; the long form (docs/reliability.md) sets TOYSIM_SERVE_FLOOD_SECONDS.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "app/serve_hub.h"
#include "campaign_support.h"
#include "support/raw_http.h"

namespace ts::testing {
namespace {

using namespace std::chrono;

TEST(ServeMemory, AFloodOfTouchesLevelsOffAndThePictureStaysCapped) {
    const int seconds = env_int("TOYSIM_SERVE_FLOOD_SECONDS", 3);
    CampaignServer server("Demo");
    ASSERT_EQ(server.problem(), "");

    std::atomic<long> sent{0}, accepted{0};
    std::atomic<bool> flooding{true};
    std::vector<long> rss;
    const long rss_start = resident_kib();
    std::thread sampler([&] {
        while (flooding) {
            rss.push_back(resident_kib());
            std::this_thread::sleep_for(milliseconds(250));
        }
    });
    constexpr int kSenders = 4;
    std::vector<std::thread> senders;
    const auto start = steady_clock::now();
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&] {
            httplib::Client c("127.0.0.1", server.port());
            c.set_keep_alive(true);
            c.set_tcp_nodelay(true);
            while (steady_clock::now() - start < seconds_to(seconds)) {
                auto r = c.Post("/api/touch", R"({"kind":"click","path":"Canvas/Title"})", "application/json");
                ++sent;
                if (r && r->status == 202) ++accepted;
            }
        });
    }
    for (auto& t : senders) t.join();
    const double took = duration<double>(steady_clock::now() - start).count();
    // The engine thread takes the last touches in its next frame.
    std::this_thread::sleep_for(milliseconds(100));
    flooding = false;
    sampler.join();

    RawConnection c(server.port());
    ASSERT_TRUE(c.send(request("GET", "/api/timeline.svg", server.port())));
    const std::string picture = c.response(std::chrono::seconds(30));
    EXPECT_EQ(status_of(picture), 200);

    CampaignReport report("serve memory");
    report.figure("seconds", took);
    report.figure("touches sent", sent.load());
    report.figure("touches accepted", accepted.load());
    report.figure("timeline picture (KiB)", picture.size() / 1024.0);
    EXPECT_GT(accepted.load(), 0);
    EXPECT_LE(picture.size(), app::Hub::kPictureBytes + 1024);
    ASSERT_FALSE(rss.empty());
    const long rss_third = rss[rss.size() / 3];
    const long rss_end = *std::max_element(rss.begin(), rss.end());
    report.figure("resident memory at start (MiB)", rss_start / 1024.0);
    report.figure("resident memory after a third of the flood (MiB)", rss_third / 1024.0);
    report.figure("resident memory peak (MiB)", rss_end / 1024.0);
    // Under AddressSanitizer freed memory sits in quarantine, so the figure only grows.
    if (!kSanitized) {
        EXPECT_LT(rss_end - rss_third, 16 * 1024) << "memory grows with the touches";
    }
}

}  // namespace
}  // namespace ts::testing
