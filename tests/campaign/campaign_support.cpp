/*
 * Runs the server inside the test process and attaches pages to it over real sockets, to measure
 * whether the event stream is complete and how late it arrives. As the server makes an effect, an
 * observer notes the time under the effect's sequence number. Each page reads on its own thread,
 * turns the bytes into messages with a StreamParser, checks that the numbers follow on without a
 * gap and asks the server how old each effect is. The ages go into a histogram that can be merged
 * across pages. A page keeps a reference to its server, so it must be finished before the server
 * is destroyed.
 */
#include "campaign_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/engine.h"
#include "platform/image.h"
#include "platform/scene.h"
#include "platform/scene_loader.h"
#include "support/raw_http.h"

namespace ts::testing {

namespace {
// The steady clock does not jump when the system time is set, so differences between two readings
// are true durations.
std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

// An unset or empty variable gives the fallback; text that is not a number gives 0, as atoi does.
int env_int(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

// The trailing parentheses set every slot to zero, and zero means that no time was noted for that
// number.
CampaignServer::CampaignServer(const std::string& scene) : scene_name_(scene), made_at_(new std::atomic<std::int64_t>[kTimes]()) {
    const std::string source = std::getenv("TOYSIM_SOURCE_DIR") ? std::getenv("TOYSIM_SOURCE_DIR") : TOYSIM_SOURCE_DIR;
    app::ServeOptions o;
    // Port 0 lets the system pick a free port, so campaigns can run side by side; the real one is
    // read back after the start.
    o.port = 0;
    o.scenes = source + "/scenes";
    o.web = source + "/web";
    o.start = scene;
    o.speech_cache = (std::filesystem::temp_directory_path() / "toysim-campaign-speech").string();
    o.speech_program = "/nonexistent/espeak-ng";
    // The slots are atomic because page threads read them while effects are still being made. A
    // number past the table gets no time but still advances last_seq_.
    o.observer = [this](const Effect& e) {
        if (e.sequence < kTimes) made_at_[e.sequence].store(now_ns(), std::memory_order_relaxed);
        last_seq_.store(e.sequence);
    };
    BuildListResult build = load_build_list(o.scenes + "/build.json");
    if (build.ok())
        if (const BuildEntry* entry = build.list.by_name(scene)) scene_file_ = entry->path;
    session_ = std::make_unique<app::ServeSession>(o);
    // The first problem is kept instead of thrown, and a session that did not open is not started.
    problem_ = session_->open();
    if (problem_.empty()) problem_ = session_->start();
    port_ = session_->port();
}

// Stops the session first, since its observer writes into this object's members.
CampaignServer::~CampaignServer() { session_->stop(); }

// Gives the age in milliseconds, 2,500,000 ns being 2.5, or -1 when no time is known; Lag::add
// leaves negative values out.
double CampaignServer::lag_of(std::uint64_t seq) const {
    if (seq >= kTimes) return -1;
    const std::int64_t made = made_at_[seq].load(std::memory_order_relaxed);
    return made ? (now_ns() - made) / 1e6 : -1;
}

std::vector<std::string> CampaignServer::touch_targets() const {
    std::vector<std::string> out;
    // The scene is built a second time in an engine of its own, so that listing its objects does
    // not touch the running session.
    Engine scratch;
    SceneLoadResult r = build_scene_from_file(scratch, scene_file_, scene_name_);
    if (!r.ok()) return out;
    r.scene->for_each_object([&](Object& o) {
        const std::string path = o.path();
        // The test is on the whole path, so anything below such a button is left out too.
        if (path.find("MenuButton") != std::string::npos || path.find("LoadSceneButton") != std::string::npos) return;
        if (auto* img = o.find_component<Image>(); img && img->catches_touches) out.push_back(path);
    });
    return out;
}

// Takes one step through a chunked response and returns false when it needs more bytes. With "5",
// CRLF and "hel" at hand it passes on three characters, keeps two outstanding and continues on the
// next feed, so a chunk may be split anywhere.
bool StreamParser::step() {
    if (!head_done_) {
        const std::size_t end = data_.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        data_.erase(0, end + 4);
        head_done_ = true;
    }
    if (!in_chunk_) {
        const std::size_t eol = data_.find("\r\n");
        if (eol == std::string::npos) return false;
        chunk_left_ = std::strtoull(data_.c_str(), nullptr, 16);
        data_.erase(0, eol + 2);
        in_chunk_ = true;
    }
    const std::size_t take = std::min(chunk_left_, data_.size());
    text_.append(data_, 0, take);
    data_.erase(0, take);
    chunk_left_ -= take;
    if (chunk_left_ > 0) return take > 0;
    if (data_.size() < 2) return false;
    data_.erase(0, 2);  // the CRLF after a chunk
    in_chunk_ = false;
    return true;
}

StreamMessage StreamParser::parse(std::string_view block) {
    StreamMessage m;
    while (!block.empty()) {
        const std::size_t nl = block.find('\n');
        const std::string_view line = block.substr(0, nl);
        // The sequence number comes from the id line when there is one; otherwise it is searched
        // for in the data. Copying 24 characters is enough for any 64-bit number, which has at
        // most 20 digits.
        if (line.rfind("event: ", 0) == 0) m.event = line.substr(7);
        else if (line.rfind("id: ", 0) == 0) m.seq = std::strtoull(std::string(line.substr(4)).c_str(), nullptr, 10);
        else if (line.rfind("data: ", 0) == 0 && m.seq == 0) {
            const std::size_t at = line.find("\"seq\":");
            if (at != std::string_view::npos) m.seq = std::strtoull(std::string(line.substr(at + 6, 24)).c_str(), nullptr, 10);
            const std::size_t from = line.find("\"from\":");
            if (from != std::string_view::npos) m.from = std::strtoull(std::string(line.substr(from + 7, 24)).c_str(), nullptr, 10);
        }
        block.remove_prefix(nl == std::string_view::npos ? block.size() : nl + 1);
    }
    return m;
}

void Lag::add(double ms) {
    if (ms < 0) return;
    // Buckets are 1 ms wide: 3.7 is counted in bucket 3. The last one also takes everything
    // longer.
    ++counts_[std::min<std::size_t>(static_cast<std::size_t>(ms), counts_.size() - 1)];
    ++n_;
    max_ = std::max(max_, ms);
}

void Lag::merge(const Lag& o) {
    for (std::size_t i = 0; i < counts_.size(); ++i) counts_[i] += o.counts_[i];
    n_ += o.n_;
    max_ = std::max(max_, o.max_);
}

// With 200 values and p = 0.99, want is 198, so the bucket holding the 199th value answers. For p
// = 1, or with no values, no bucket passes want and the maximum is returned.
double Lag::percentile(double p) const {
    const auto want = static_cast<std::uint64_t>(p * static_cast<double>(n_));
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < counts_.size(); ++i) {
        seen += counts_[i];
        if (seen > want) return static_cast<double>(i) + 1;  // the bucket's upper edge
    }
    return max_;
}

Page::Page(CampaignServer& server, Pace pace) : server_(server), pace_(pace) {
    thread_ = std::thread([this] { run(); });
}

Page::~Page() { finish(); }

// May be called more than once, as the destructor does after an explicit call; the join happens
// just the first time.
void Page::finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

StreamCheck Page::check() const {
    std::lock_guard lock(m_);
    return check_;
}

void Page::run() {
    using namespace std::chrono;
    const auto some = [](const std::string& s) { return !s.empty(); };
    while (!stop_) {
        RawConnection c(server_.port());
        if (!c.connected() || !c.send(request("GET", "/api/events", server_.port()))) return;
        // A new parser for each connection, because a half-read chunk of the old stream must not
        // run into the new one.
        StreamParser parser;
        std::string bytes;
        const auto feed = [&] {
            std::lock_guard lock(m_);
            parser.feed(bytes, [&](const StreamMessage& m) { take(m); });
        };
        bool open = true;
        while (open && !stop_) {
            // A stalled page joins and then reads nothing until it is told to stop, so what the
            // server sends piles up.
            if (pace_ == Pace::Stalled) {
                std::this_thread::sleep_for(milliseconds(20));
                continue;
            }
            bytes.clear();
            // The slow page asks for 2048 bytes and then sleeps 40 ms, which comes to about 51 KB
            // a second at most.
            open = c.receive(bytes, milliseconds(200), pace_ == Pace::Slow ? 2048 : (1u << 20), some);
            feed();
            if (pace_ == Pace::Slow) std::this_thread::sleep_for(milliseconds(40));
        }
        if (pace_ != Pace::Fast && stop_) {
            // What the server left in the socket (the scene goes on making effects, so
            // for a while only), then whether it had closed the stream.
            const auto drain_end = steady_clock::now() + seconds(3);
            for (bool more = true; more && steady_clock::now() < drain_end;) {
                bytes.clear();
                more = c.receive(bytes, milliseconds(500), 1u << 20, some) && !bytes.empty();
                feed();
                if (!more && bytes.empty()) break;
            }
            bytes.clear();
            const bool still_open = c.receive(bytes, milliseconds(100), 1, some);
            std::lock_guard lock(m_);
            if (!still_open) ++check_.cut_off;
            return;
        }
        if (!open) {
            std::lock_guard lock(m_);
            ++check_.cut_off;
        }
        if (pace_ == Pace::Fast) return;
        std::this_thread::sleep_for(milliseconds(50));  // the slow page joins again
    }
}

// Runs under the lock that the feeding code holds. A snapshot covers everything up to its number,
// so the next effect expected is the one after it; after joining again, the effects missed
// meanwhile are not gaps.
void Page::take(const StreamMessage& m) {
    if (m.event == "snapshot") {
        ++check_.snapshots;
        expected_ = m.seq + 1;
        return;
    }
    if (m.event == "input") ++check_.inputs;
    if (m.event == "scene") ++check_.scenes;
    if (m.event == "fold") {  // effects counted on the row before: they skip no number either
        // A fold pending when the page joined may begin inside what its snapshot covered.
        if (m.seq < expected_) return;
        // A fold stands for a range: with 10 expected, one from 10 to 14 moves on to 15, while one
        // starting at 12 is a gap.
        if (m.from > expected_) ++check_.gaps;
        expected_ = m.seq + 1;
        return;
    }
    if (m.event != "effect") return;
    ++check_.effects;
    // Counting picks up again from the number received, so a jump from 5 to 8 is one gap and not
    // three.
    if (m.seq != expected_) ++check_.gaps;
    expected_ = m.seq + 1;
    last_ = m.seq;
    check_.lag.add(server_.lag_of(m.seq));
}

void CampaignReport::figure(std::string_view what, double value) {
    // A string_view need not end in a zero, so its length is passed along. The flush gets the
    // figure out even if the process dies later.
    std::printf("%s: %.*s = %.10g\n", name_.c_str(), static_cast<int>(what.size()), what.data(), value);
    std::fflush(stdout);
}

}  // namespace ts::testing
