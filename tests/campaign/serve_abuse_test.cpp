// The server under abuse: malformed and hostile requests of many kinds, on their own
// connections, some sent slowly, some cut short, some half-closed. Each must get its
// error status (or, when no request ever arrived whole, a closed connection), none may
// reach the engine, and the server must go on serving.
//
// 10,000 requests by default (2,000 in the sanitizer build); TOYSIM_SERVE_HOSTILE sets the count.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "campaign_support.h"
#include "support/raw_http.h"

namespace ts::testing {
namespace {

using namespace std::chrono;

// One kind of hostile request: how its bytes are made, how they are sent and which statuses count
// as right. Several statuses mean that any one of them passes. make gets a generator seeded per
// request, so its random choices must come from rng alone for a request to be repeatable.
struct Hostile {
    // Whole and CutShort both send the bytes and leave the connection open; with CutShort, make
    // has left the request incomplete and the server has to give up waiting. The test also uses
    // CutShort to recognise the kinds it must ration.
    enum class Send { Whole, HalfClosed, Slowly, CutShort };
    std::string name;
    Send send = Send::Whole;
    std::set<int> statuses;  // what may answer; 0: the connection closes without an answer
    std::string (*make)(std::mt19937& rng, int port);
};

// The length is 1 to `most`, never 0, and any byte may occur, NUL and line breaks included.
std::string random_bytes(std::mt19937& rng, std::size_t most) {
    std::string s(std::uniform_int_distribution<std::size_t>(1, most)(rng), '\0');
    // The standard does not allow uniform_int_distribution over char, so an int is drawn and
    // narrowed.
    for (char& c : s) c = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
    return s;
}

// Complete apart from what the caller makes wrong, so a refusal can be put down to that one
// change.
std::string touch(int port, std::string_view body, std::string_view type = "application/json") {
    return request("POST", "/api/touch", port, "Content-Type: " + std::string(type) + "\r\n", body);
}

// A well-formed touch on an object of the Menu scene (one that does nothing): each hostile
// request around it would reach the engine if a check let it through.
const std::string kGood = R"({"kind":"click","path":"Canvas/Title"})";

std::string bad_json(std::mt19937& rng, int port) {
    switch (rng() % 6) {
        case 0: return touch(port, random_bytes(rng, 300));
        // kGood has 38 characters, so this keeps 1 to 36 of them: at least the closing quote and
        // brace are gone and the prefix is never valid JSON.
        case 1: return touch(port, kGood.substr(0, 1 + rng() % (kGood.size() - 2)));  // cut short
        case 2: {
            std::string b = kGood;
            char& c = b[rng() % b.size()];
            // XOR with 1 to 255 always changes the byte. The result may still be valid JSON, with
            // a letter of the path altered for instance, and 400 is expected then too.
            c = static_cast<char>(c ^ (1 + rng() % 255));  // never the same byte again
            return touch(port, b);
        }
        // Deep nesting, to try a recursive parser: 1000 to 1999 brackets open and 1000 close, so
        // it balances only when the draw is 0. Even then it is an array, not the object a touch
        // needs.
        case 3: return touch(port, std::string(1000 + rng() % 1000, '[') + std::string(1000, ']'));
        // These four bytes are not valid UTF-8; the last two are an overlong form of a slash.
        case 4: return touch(port, "{\"kind\":\"click\",\"path\":\"\xff\xfe\xc0\xaf\"}");
        // The first object is a good touch by itself, so a parser that stops at its end and
        // ignores the rest would let this through.
        default: return touch(port, "{\"kind\":\"click\",\"path\":\"Canvas/Title\"}{}");
    }
}

// Unlike bad_json, nearly all of these parse; it is the members, their types or their values that
// are wrong. The number 1e999 is the odd one out: its syntax is valid but it overflows a double.
std::string wrong_members(std::mt19937& rng, int port) {
    static const char* bodies[] = {
        R"({})", R"([])", R"("click")", R"(null)", R"(1e999)",
        R"({"kind":"click"})", R"({"path":"Canvas/Title"})", R"({"kind":"tap","path":"Canvas/Title"})",
        R"({"kind":"click","path":""})", R"({"kind":"click","path":42})", R"({"kind":["click"],"path":"Canvas/Title"})",
        R"({"kind":"click","path":"Canvas/Title","value":1})", R"({"kind":"drag","path":"Canvas/Title","value":0.5})",
        R"({"kind":"drag","path":"Canvas/Title","value":-1})", R"({"kind":"drag","path":"Canvas/Title","value":"half"})",
        R"({"kind":"click","path":"Canvas/Nothing/Here"})", R"({"kind":"click","path":"../../etc/passwd"})",
        R"({"kind":"click","path":"Canvas/Title","extra":{"a":[1,2,3]}})", R"({"kind":"click","kind":"up","path":"x"})",
    };
    // Copied into a std::string so that the comparison below is of text and not of pointers.
    const std::string b = bodies[rng() % std::size(bodies)];
    // The unknown object's body gets 0 to 2 trailing spaces. JSON allows them, so the path stays
    // the reason for the refusal.
    return touch(port, b == R"({"kind":"click","path":"Canvas/Nothing/Here"})" ? b + std::string(rng() % 3, ' ') : b);
}

// The body is good and only the type is wrong. "application/jsonx" catches a check that compares
// just the start of the type.
std::string not_json(std::mt19937& rng, int port) {
    static const char* types[] = {"text/plain", "application/x-www-form-urlencoded", "multipart/form-data; boundary=x", "application/jsonx",
                                  "text/json"};
    return touch(port, kGood, types[rng() % std::size(types)]);
}

std::string no_type(std::mt19937&, int port) { return request("POST", "/api/touch", port, {}, kGood); }

// The declared size runs from 4097 bytes to a little over 1 MiB, but at most 64 KiB are sent. With
// a declared 500,000, 65,536 bytes arrive and no more, so a server that waited for the whole body
// would never get to its 413.
std::string huge_body(std::mt19937& rng, int port) {
    const std::size_t size = 4097 + rng() % (1u << 20);
    std::string r = request("POST", "/api/touch", port, "Content-Type: application/json\r\nContent-Length: " + std::to_string(size) + "\r\n");
    // The erased text is 19 characters long. The declared size is at least 4097, so the search
    // cannot hit that header by mistake; leaving both in would test a repeated header instead of a
    // large body.
    r.erase(r.rfind("Content-Length: 0\r\n"), 19);  // request() added one for the empty body
    return r + std::string(std::min<std::size_t>(size, 64u << 10), 'x');
}

// Written out by hand because request() adds a Content-Length, which a chunked request must not
// carry.
std::string huge_chunked(std::mt19937& rng, int port) {
    std::string r = "POST /api/touch HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                    "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
    const int chunks = 3 + static_cast<int>(rng() % 20);
    // Chunk sizes are hexadecimal: "1000" announces 4096 bytes. With 3 to 22 chunks the body is
    // 12,288 to 90,112 bytes, properly framed and ended, so the missing length is what earns the
    // 411.
    for (int i = 0; i < chunks; ++i) r += "1000\r\n" + std::string(0x1000, 'y') + "\r\n";
    return r + "0\r\n\r\n";
}

std::string unknown_path(std::mt19937& rng, int port) {
    static const char* paths[] = {"/api/nothing", "/api/touch/extra", "/api/state/../events", "/api/", "/api/speech/zz.wav",
                                  "/api/speech/0123456789abcdef.wav", "/nothing.html", "/js/none.js", "/index.html/", "/favicon.ico"};
    const char* p = paths[rng() % std::size(paths)];
    return rng() % 2 ? request("GET", p, port) : request("POST", p, port, "Content-Type: application/json\r\n", "{}");
}

// Plain, percent-encoded, doubly encoded and backslash forms of leaving the served directory,
// along with names that exist in a project but are not for serving. Refusing as malformed or as
// not found are both right; a 200 is a failure.
std::string path_escape(std::mt19937& rng, int port) {
    static const char* paths[] = {"/../scenes/build.json", "/%2e%2e/scenes/build.json", "/%2E%2E%2Fscenes%2Fbuild.json",
                                  "/js/../../README.md", "//etc/passwd", "/..\\..\\README.md", "/index.html%00.js",
                                  "/.git/config", "/tests/shipped.spec.js", "/node_modules/.package-lock.json", "/package.json",
                                  "/playwright.config.js", "/%2e/index.html", "/./index.html", "/....//....//etc/passwd",
                                  "/%c0%ae%c0%ae/scenes/build.json", "/%%32%65%%32%65/README.md", "/js/%2e%2e%2f%2e%2e%2fREADME.md"};
    return request("GET", paths[rng() % std::size(paths)], port);
}

// Method names are case-sensitive in HTTP, so "get" is as unknown as "BREW".
std::string bad_method(std::mt19937& rng, int port) {
    static const char* methods[] = {"PUT", "DELETE", "PATCH", "OPTIONS", "TRACE", "CONNECT", "BREW", "get"};
    return request(methods[rng() % std::size(methods)], rng() % 2 ? "/api/touch" : "/index.html", port, "Content-Type: application/json\r\n",
                   kGood);
}

std::string other_site(std::mt19937& rng, int port) {
    std::string r = touch(port, kGood);
    // Inserting at the blank line puts the new header after the last one: the text starts with its
    // own line break and the old blank line still ends the head.
    if (rng() % 2) return r.insert(r.find("\r\n\r\n"), "\r\nOrigin: http://evil.example");
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port);
    // The second host begins with the right address and ends with the right port, so a check of
    // only the start or the end would accept it.
    return r.replace(r.find(host), host.size(), rng() % 2 ? "Host: evil.example" : "Host: 127.0.0.1.evil.example:" + std::to_string(port));
}

// Built by hand because request() writes a Host header. Length and body agree, so only the missing
// Host is wrong.
std::string no_host(std::mt19937&, int) {
    return "POST /api/touch HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(kGood.size()) + "\r\n\r\n" + kGood;
}

std::string broken_head(std::mt19937& rng, int port) {
    switch (rng() % 6) {
        // The blank line ends the head whatever the random bytes are, so the server has something
        // to judge instead of waiting for more.
        case 0: return random_bytes(rng, 200) + "\r\n\r\n";
        case 1: return "GET\r\n\r\n";
        case 2: return "GET / HTTP/9.9\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
        case 3: return "GET / HTTP/1.1\r\nHost 127.0.0.1\r\nNo-Colon-Here\r\n\r\n";
        case 4: return request("POST", "/api/touch", port, "Content-Type: application/json\r\nContent-Length: -5\r\n", kGood);
        default: return "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    }
}

// Either one value of 9000 characters, or 200 modest headers that add up to 21,890 bytes, so a
// limit on single lines alone would miss the second form.
std::string long_header(std::mt19937& rng, int port) {
    if (rng() % 2) return request("GET", "/api/state", port, "X-Long: " + std::string(9000, 'h') + "\r\n");
    std::string many;
    for (int i = 0; i < 200; ++i) many += "X-H" + std::to_string(i) + ": " + std::string(100, 'v') + "\r\n";
    return request("GET", "/api/state", port, many);
}

// Even a single well-formed range must get 416, because the event stream is not served in parts.
std::string ranged_stream(std::mt19937& rng, int port) {
    static const char* ranges[] = {"bytes=0-1,3-4", "bytes=0-10", "bytes=-5", "bytes=5-"};
    return request("GET", "/api/events", port, "Range: " + std::string(ranges[rng() % std::size(ranges)]) + "\r\n");
}

// Each case repeats a header that request() or this function has already written. A repeat is
// refused even when both values are equal, and names match without regard to case, as in the
// "host" variant. In the last one the first Origin is the server's own, so reading only the first
// would let the foreign one pass.
std::string header_twice(std::mt19937& rng, int port) {
    const std::string p = std::to_string(port);
    std::string r = touch(port, kGood);
    const std::size_t end = r.find("\r\n\r\n");
    switch (rng() % 4) {
        case 0: return r.insert(end, "\r\nContent-Length: 2");
        case 1: return request("GET", "/api/state", port, "Host: evil.example\r\n");
        case 2: return request("GET", "/api/state", port, "host: 127.0.0.1:" + p + "\r\n");
        default: return r.insert(end, "\r\nOrigin: http://127.0.0.1:" + p + "\r\nOrigin: http://evil.example");
    }
}

std::string several_ranges(std::mt19937& rng, int port) {
    static const char* targets[] = {"/", "/index.html", "/api/scene", "/api/state", "/api/timeline.svg"};
    std::string ranges = "bytes=0-0";
    // Gives 2 to 2001 ranges in one header, about 8,000 characters at most. The expected answer is
    // 416 throughout, so the header must not be refused for its length first.
    for (std::size_t i = 0, n = 1 + rng() % 2000; i < n; ++i) ranges += ",0-0";
    const char* target = targets[rng() % std::size(targets)];
    // Two Range headers with one range each amount to several ranges, so this repeat is expected
    // to get 416 and not the 400 of header_twice.
    if (rng() % 4 == 0) return request("GET", target, port, "Range: bytes=0-1\r\nRange: bytes=2-3\r\n");
    return request("GET", target, port, "Range: " + ranges + "\r\n");
}

// A refused request whose body is a good touch: on a connection kept open the body would
// be read as the next request.
std::string request_in_body(std::mt19937& rng, int port) {
    // A complete request with its own head and length. If it ever ran, the page would count a
    // second input and the test's final check would fail.
    const std::string inner = touch(port, kGood);
    if (rng() % 2) return request("POST", "/api/touch", port, "Origin: http://evil.example\r\nContent-Type: text/plain\r\n", inner);
    // The type is wrong in both forms, yet 415 is not among the accepted statuses: the origin and
    // range checks have to come before the type check.
    return request("POST", "/api/touch", port, "Content-Type: text/plain\r\nRange: bytes=0-1,2-3\r\n", inner);
}

std::string ad_members(std::mt19937& rng, int port) {
    return request("POST", "/api/ad/close", port, "Content-Type: application/json\r\n", rng() % 2 ? "[]" : R"({"x":1})");
}

// Keeps from 1 byte up to the line break that ends the last header, so the blank line is never
// complete and the head never ends.
std::string cut_head(std::mt19937& rng, int port) {
    const std::string r = touch(port, kGood);
    return r.substr(0, 1 + rng() % (r.find("\r\n\r\n") + 2));
}

// The head is whole and 0 to 37 of the 38 body bytes follow, so at least one is always missing.
// The answer depends on the sending: 400 when the client half-closes, 408 when it just falls
// silent.
std::string cut_body(std::mt19937& rng, int port) {
    const std::string r = touch(port, kGood);
    const std::size_t head = r.find("\r\n\r\n") + 4;
    return r.substr(0, head + rng() % kGood.size());
}

// The request does arrive whole, so the answer must be about the unknown object; slowness at this
// pace must not bring a 408.
std::string slow_bad_touch(std::mt19937&, int port) { return touch(port, R"({"kind":"click","path":"Canvas/No/Such/Object"})"); }

// Built once and shared read-only by the workers. The first row must stay a quick one, since the
// test puts it in place of rationed CutShort requests. No row lists 0, so a connection closed
// without an answer counts as wrong for every kind.
const std::vector<Hostile>& hostile_kinds() {
    using S = Hostile::Send;
    static const std::vector<Hostile> kinds = {
        {"bad JSON", S::Whole, {400}, bad_json},
        {"wrong members", S::Whole, {400}, wrong_members},
        {"not JSON", S::Whole, {400, 415}, not_json},  // a broken multipart body fails as it is read
        {"no content type", S::Whole, {415}, no_type},
        {"huge body", S::Whole, {413}, huge_body},
        {"huge chunked body", S::Whole, {411}, huge_chunked},
        {"unknown path", S::Whole, {404}, unknown_path},
        {"path escape", S::Whole, {400, 404}, path_escape},
        {"other method", S::Whole, {400, 404, 405}, bad_method},
        {"other site", S::Whole, {403}, other_site},
        {"no host", S::Whole, {403}, no_host},
        {"broken head", S::Whole, {400, 403, 413, 414}, broken_head},
        {"long header", S::Whole, {400, 431}, long_header},
        {"advertisement close with members", S::Whole, {400}, ad_members},
        {"ranges of the event stream", S::Whole, {416}, ranged_stream},
        {"a header given twice", S::Whole, {400}, header_twice},
        {"several ranges", S::Whole, {416}, several_ranges},
        {"a request in a refused request's body", S::Whole, {403, 416}, request_in_body},
        {"half-closed bad touch", S::HalfClosed, {400}, wrong_members},
        {"half-closed head", S::HalfClosed, {400}, cut_head},
        {"half-closed body", S::HalfClosed, {400}, cut_body},
        {"slow body", S::Slowly, {400}, slow_bad_touch},
        {"body that stops", S::CutShort, {408}, cut_body},
    };
    return kinds;
}

// Shared by all workers; send_one changes it only under the mutex passed with it. The test reads
// it without the lock after the workers are joined.
struct Outcome {
    std::map<std::string, std::map<int, long>> statuses;  // kind -> status -> count
    std::map<std::string, double> seconds;                // kind -> time spent on its requests
    std::vector<std::string> wrong;
};

// Sends one request on its own connection and records the answer. A failed connection leaves the
// status at -1, which no kind accepts, so it is reported as wrong.
void send_one(const Hostile& h, std::mt19937& rng, int port, Outcome& out, std::mutex& m) {
    const std::string bytes = h.make(rng, port);
    const auto start = steady_clock::now();
    RawConnection c(port);
    int status = -1;
    if (c.connected()) {
        // The results of the sends are ignored: the server may refuse and close before everything
        // is written, as with a huge body, and only the status decides.
        switch (h.send) {
            case Hostile::Send::Whole: c.send(bytes); break;
            case Hostile::Send::HalfClosed:
                c.send(bytes);
                c.half_close();
                break;
            case Hostile::Send::Slowly:
                for (std::size_t at = 0; at < bytes.size(); at += 16) {
                    c.send(std::string_view(bytes).substr(at, 16));
                    std::this_thread::sleep_for(milliseconds(20));
                }
                break;
            case Hostile::Send::CutShort: c.send(bytes); break;  // and then nothing: the server's read limit ends it
        }
        // The wait has to outlast the server's read limit. The trickle test below expects no
        // cut-off before 9.5 s, so a much shorter wait would miss the 408 of a body that stops.
        status = status_of(c.response(seconds(12)));
    }
    // Locked only after the network work, so the workers do not wait for each other's slow
    // requests.
    std::lock_guard lock(m);
    ++out.statuses[h.name][status];
    // Summed over 16 workers, so a kind's seconds can exceed the time the whole run took.
    out.seconds[h.name] += duration<double>(steady_clock::now() - start).count();
    if (!h.statuses.count(status) && out.wrong.size() < 20)
        out.wrong.push_back(h.name + " got " + std::to_string(status) + " for " + bytes.substr(0, 160));
}

TEST(ServeAbuse, HostileRequestsGetTheirErrorsReachNothingAndTheServerGoesOn) {
    const int count = env_int("TOYSIM_SERVE_HOSTILE", kSanitized ? 2000 : 10000);
    CampaignServer server("Menu");
    ASSERT_EQ(server.problem(), "");
    // The page is the witness for what reaches the engine, so it must be listening before the
    // first hostile request; an input made earlier would not come to it as an effect.
    Page page(server, Page::Pace::Fast);
    const auto joined = steady_clock::now() + seconds(5);
    while (server.session().streams() < 1 && steady_clock::now() < joined) std::this_thread::sleep_for(milliseconds(5));

    const auto& kinds = hostile_kinds();
    Outcome out;
    std::mutex m;
    std::atomic<int> next{0};
    const auto start = steady_clock::now();
    std::vector<std::thread> workers;
    for (int w = 0; w < 16; ++w) {
        workers.emplace_back([&] {
            // The atomic counter gives each number below count to exactly one worker, and a worker
            // that draws a higher one ends.
            for (int i; (i = next++) < count;) {
                // Kinds take turns by number. CutShort is row 22 of 23, and the check below keeps
                // it only when i % 460 is under 23: requests 22, 482, 942 and so on. That makes 22
                // of 10,000 instead of about 434.
                const Hostile* h = &kinds[static_cast<std::size_t>(i) % kinds.size()];
                // Requests that hold a connection for seconds are a few, not one in nineteen.
                if (h->send == Hostile::Send::CutShort && i % (20 * static_cast<int>(kinds.size())) >= static_cast<int>(kinds.size()))
                    h = &kinds[0];
                // Seeded by the request's number, so its random draws do not depend on which
                // worker takes it or when.
                std::mt19937 rng(static_cast<std::uint32_t>(i));
                send_one(*h, rng, server.port(), out, m);
            }
        });
    }
    // The good touch must come after the last hostile request, and `out` is read without its lock
    // from here on.
    for (auto& t : workers) t.join();
    const double took = duration<double>(steady_clock::now() - start).count();

    // The server goes on serving: a good touch after all that reaches the engine.
    RawConnection good(server.port());
    ASSERT_TRUE(good.send(touch(server.port(), kGood)));
    EXPECT_EQ(status_of(good.response()), 202);
    // A 202 only says the touch was accepted. Its effect comes over the page's stream a little
    // later, so the count is polled for up to 5 s.
    const auto seen = steady_clock::now() + seconds(5);
    while (page.check().inputs < 1 && steady_clock::now() < seen) std::this_thread::sleep_for(milliseconds(5));
    // Must come before the final checks, which are settled only once the page has stopped reading.
    page.finish();

    CampaignReport report("serve abuse");
    report.figure("requests", count);
    report.figure("seconds", took);
    for (const auto& [kind, statuses] : out.statuses) {
        std::string line;
        for (const auto& [status, n] : statuses) line += " " + std::to_string(status) + " x" + std::to_string(n);
        std::printf("serve abuse: %s:%s (%.2f s)\n", kind.c_str(), line.c_str(), out.seconds[kind]);
    }
    for (const auto& w : out.wrong) ADD_FAILURE() << w;
    EXPECT_EQ(page.check().inputs, 1) << "only the good touch at the end may reach the engine";
    EXPECT_EQ(page.check().gaps, 0);
}

// Every byte sent is progress, so a limit on silence alone would never end these clients; a limit
// on the whole request has to. Requests made in the meantime show that threads are left for
// others.
TEST(ServeAbuse, ClientsThatTrickleTheirRequestsAreCutOffWhileOthersAreServed) {
    CampaignServer server("Menu");
    ASSERT_EQ(server.problem(), "");
    // Fewer than the server's threads: each trickling client holds one until it is cut off.
    constexpr int kTricklers = 24;
    // Each thread writes only its own element and the vectors never grow, so no lock is needed;
    // they are read after the join.
    std::vector<int> statuses(kTricklers, -1);
    std::vector<double> cut_after(kTricklers, 0);
    std::vector<std::thread> tricklers;
    for (int i = 0; i < kTricklers; ++i) {
        tricklers.emplace_back([&, i] {
            RawConnection c(server.port());
            const std::string r = touch(server.port(), kGood);
            const auto start = steady_clock::now();
            std::string got;
            // One byte goes out about every 250 ms, sooner only if an answer comes. The request is
            // at least 96 bytes, over 24 s at this pace, so it cannot be completed before the
            // expected cut-off. The loop ends at the first byte of an answer.
            for (std::size_t at = 0; at < r.size() && got.empty(); ++at) {
                if (!c.send(std::string_view(r).substr(at, 1))) break;
                c.receive(got, milliseconds(250), 1u << 16, [](const std::string& s) { return !s.empty(); });
            }
            // `got` may already hold the start of the answer, so the rest is appended before the
            // status is read.
            got += c.response(seconds(5));
            statuses[static_cast<std::size_t>(i)] = status_of(got);
            cut_after[static_cast<std::size_t>(i)] = duration<double>(steady_clock::now() - start).count();
        });
    }
    // Meanwhile the page's requests are answered at once.
    std::this_thread::sleep_for(seconds(1));
    double slowest = 0;
    // The pauses alone spread these over 4 s from the first second on, while the trickling clients
    // are still connected.
    for (int i = 0; i < 20; ++i) {
        const auto start = steady_clock::now();
        RawConnection c(server.port());
        c.send(request("GET", "/api/state", server.port()));
        EXPECT_EQ(status_of(c.response(seconds(5))), 200);
        slowest = std::max(slowest, duration<double>(steady_clock::now() - start).count());
        std::this_thread::sleep_for(milliseconds(200));
    }
    for (auto& t : tricklers) t.join();
    // If the trickling clients held up others, a request would wait for one of them to be cut off,
    // far longer than a second.
    EXPECT_LT(slowest, 1.0);
    for (int i = 0; i < kTricklers; ++i) {
        EXPECT_EQ(statuses[static_cast<std::size_t>(i)], 408);
        // The lower bound shows that the limit leaves a slow but honest client time; the upper one
        // that trickling bytes do not extend it much.
        EXPECT_GE(cut_after[static_cast<std::size_t>(i)], 9.5);
        EXPECT_LT(cut_after[static_cast<std::size_t>(i)], 14.0);
    }
    CampaignReport report("serve trickle");
    report.figure("trickling clients", kTricklers);
    report.figure("slowest other request (s)", slowest);
    report.figure("cut off after (s)", *std::max_element(cut_after.begin(), cut_after.end()));
}

}  // namespace
}  // namespace ts::testing
