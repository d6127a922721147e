#pragma once
// What the server campaigns share: the shipped scenes served on a free loopback port
// with the time each effect was made, a reader of event streams off the wire, the
// checks a stream must pass, and the figures each campaign prints.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/serve.h"

namespace ts::testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

int env_int(const char* name, int fallback);
inline std::chrono::steady_clock::duration seconds_to(int s) { return std::chrono::seconds(s); }

// toysim serve on the shipped scenes, starting at `scene`, on a free loopback port.
class CampaignServer {
public:
    explicit CampaignServer(const std::string& scene);
    ~CampaignServer();
    const std::string& problem() const { return problem_; }
    app::ServeSession& session() { return *session_; }
    int port() const { return port_; }
    std::uint64_t last_seq() const { return last_seq_.load(); }
    // Milliseconds from the moment effect `seq` was made until now; -1 when unknown.
    double lag_of(std::uint64_t seq) const;
    // Objects of the starting scene that catch touches, without the shell's controls
    // (those load another scene).
    std::vector<std::string> touch_targets() const;
    std::string scene_file() const { return scene_file_; }

private:
    static constexpr std::size_t kTimes = 1u << 22;
    std::string problem_, scene_file_, scene_name_;
    std::unique_ptr<std::atomic<std::int64_t>[]> made_at_;
    std::atomic<std::uint64_t> last_seq_{0};
    std::unique_ptr<app::ServeSession> session_;
    int port_ = 0;
};

// A message of an event stream.
struct StreamMessage {
    std::string event;
    std::uint64_t seq = 0;  // effect: its id; snapshot: the seq it stands at; fold: its last
    std::uint64_t from = 0;  // fold: the first effect it counts
};

// Takes a stream's bytes as they come off the socket (the response head, then chunks)
// and hands on each message.
class StreamParser {
public:
    template <class F>
    void feed(std::string_view bytes, F&& on_message) {
        data_.append(bytes);
        while (step()) {
            for (std::size_t end; (end = text_.find("\n\n")) != std::string::npos;) {
                on_message(parse(std::string_view(text_).substr(0, end)));
                text_.erase(0, end + 2);
            }
        }
    }

private:
    bool step();  // moves what it can from data_ to text_; false when it needs more
    static StreamMessage parse(std::string_view block);
    std::string data_, text_;
    bool head_done_ = false;
    std::size_t chunk_left_ = 0;
    bool in_chunk_ = false;
};

// Lags in milliseconds, kept as a histogram of whole milliseconds.
class Lag {
public:
    void add(double ms);
    void merge(const Lag& o);
    double percentile(double p) const;
    double max() const { return max_; }

private:
    std::array<std::uint64_t, 10001> counts_{};
    std::uint64_t n_ = 0;
    double max_ = 0;
};

struct StreamCheck {
    long snapshots = 0, effects = 0, inputs = 0, scenes = 0, gaps = 0, cut_off = 0;
    Lag lag;
};

// One page's event stream, read on its own thread at a chosen pace: fast; slow (a
// little at a time, joining again when the server cuts it off); or stalled (it stops
// reading after its request, and at the end takes what the socket holds).
class Page {
public:
    enum class Pace { Fast, Slow, Stalled };
    Page(CampaignServer& server, Pace pace);
    ~Page();
    void finish();  // stops reading; the checks are final after this

    std::uint64_t last_seq() const { return last_.load(); }
    StreamCheck check() const;

private:
    void run();
    void take(const StreamMessage& m);

    CampaignServer& server_;
    Pace pace_;
    mutable std::mutex m_;
    StreamCheck check_;
    std::uint64_t expected_ = 0;
    std::atomic<std::uint64_t> last_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Prints "name: figure = value" lines, the figures the campaign's documentation quotes.
class CampaignReport {
public:
    explicit CampaignReport(std::string name) : name_(std::move(name)) {}
    void figure(std::string_view what, double value);

private:
    std::string name_;
};

}  // namespace ts::testing
