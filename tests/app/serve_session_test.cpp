// A served session's life: open, start and stop in any order and at any moment; the
// address it listens on and what that decides; the record file it writes; the touches
// that may wait for a frame.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <sstream>

#include "serve_support.h"
#include "support/raw_http.h"

namespace ts::testing {
namespace {

namespace fs = std::filesystem;

// Runs served sessions through their life and checks what open() and start() return: an empty
// string for success, otherwise the message for the user. A test makes a Site, changes its options
// or files, builds a ServeSession from them, then calls open() before start(). Requests go to
// answer() directly where no socket is wanted, and over real connections where the address or the
// running frames matter. The record tests also look at the files left on disk, since refusing to
// record must not change them.
const char* kScene = R"({"objects": [{"name": "Canvas", "children": [
    {"name": "Go", "components": [{"Image": {}}, {"Button": {}}]}]}]})";
const char* kBuild = R"({"scenes": [{"index": 0, "name": "Main", "file": "main.json"}]})";

// Scenes and a page in a scratch folder, and options that serve them on a free port.
struct Site {
    // The tests declare the Site before the session that uses it, so the session is destroyed
    // first, while its folder is still held.
    TempDir dir;
    Site() {
        fs::create_directories(dir.path("scenes"));
        fs::create_directories(dir.path("web"));
        dir.write("scenes/build.json", kBuild);
        dir.write("scenes/main.json", kScene);
        dir.write("web/index.html", "<!doctype html><title>page</title>");
    }
    // Port 0 lets the system choose a free port, so tests can run side by side; the real one is
    // read from port() after start(). The speech cache is put in the scratch folder too, which
    // keeps runs apart.
    app::ServeOptions options() const {
        app::ServeOptions o;
        o.port = 0;
        o.scenes = dir.path("scenes");
        o.web = dir.path("web");
        o.speech_cache = dir.path("speech");
        return o;
    }
};

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string read(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs `f` on a thread of its own; a call that does not return in 10 s ends the test
// program, which would otherwise hang for ever.
template <class F>
void within_10s(const char* what, F f) {
    // The call needs its own thread because a blocked call cannot be interrupted from outside;
    // this thread just stops waiting for it.
    auto done = std::async(std::launch::async, std::move(f));
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        std::cerr << what << " did not return within 10 s\n";
        // Returning or throwing here would not help: the destructor of a future from std::async
        // waits for its thread, so the hang would move there. _Exit ends the program without
        // running destructors.
        std::_Exit(1);
    }
    // An exception thrown by f is thrown again here, in the test's own thread.
    done.get();
}

TEST(ServeSessionLife, StopRightAfterStartReturns) {
    Site site;
    // Whether stop() meets a thread that is still starting depends on timing, so it is tried 50
    // times. A stopped session refuses to start again, hence a new one in each round.
    for (int i = 0; i < 50; ++i) {
        app::ServeSession s(site.options());
        ASSERT_EQ(s.open(), "");
        ASSERT_EQ(s.start(), "");
        within_10s("stop() right after start()", [&] { s.stop(); });
        EXPECT_EQ(s.start(), "the session was stopped");
    }
}

// Each case spoils one thing that open() needs, before the session is built from the options. The
// problem is a part of the message, because the full text may hold the scratch folder's path.
// After the failure the session must refuse start() and a second open(), answer with nothing, and
// still let stop() return.
TEST(ServeSessionLife, ASessionWhoseOpenFailedCannotStart) {
    struct Case {
        const char* name;
        std::function<void(Site&, app::ServeOptions&)> spoil;
        std::string problem;
    } cases[] = {
        {"no page", [](Site&, app::ServeOptions& o) { o.web = o.web + "/nowhere"; }, "no page in"},
        {"no build list", [](Site& s, app::ServeOptions&) { fs::remove(s.dir.path("scenes/build.json")); }, "build.json"},
        {"a scene that does not load", [](Site& s, app::ServeOptions&) { s.dir.write("scenes/main.json", "{\"objects\": 3}"); }, "main.json"},
        {"a record file in no folder", [](Site& s, app::ServeOptions& o) { o.record = s.dir.path("no/such/rec.play"); },
         "cannot write the record file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Site site;
        app::ServeOptions o = site.options();
        c.spoil(site, o);
        app::ServeSession s(o);
        EXPECT_NE(s.open().find(c.problem), std::string::npos);
        EXPECT_EQ(s.start(), "the session is not open");
        EXPECT_EQ(s.answer("GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:0\r\n\r\n"), "");
        EXPECT_EQ(s.streams(), 0u);
        EXPECT_EQ(s.open(), "the session was opened before");
        s.stop();
    }
    // A second open() is refused after a success as well, while a second start() is harmless and
    // reports no problem.
    Site site;
    app::ServeSession twice(site.options());
    ASSERT_EQ(twice.open(), "");
    EXPECT_EQ(twice.open(), "the session was opened before");
    EXPECT_EQ(twice.start(), "");
    EXPECT_EQ(twice.start(), "");  // started already
}

bool ipv6_loopback() {
    const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0) return false;
    // The zeroed struct leaves the port at 0, so the bind cannot fail because a port is taken.
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    // A socket of this family can be made on a machine where ::1 is not configured, so the bind is
    // what decides.
    const bool ok = ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

TEST(ServeListen, LoopbackIsDecidedByTheAddressBoundNotByItsSpelling) {
    struct Case {
        std::string host;
        bool ipv6, loopback;
        std::string address;  // the start of address()
    } cases[] = {
        {"127.0.0.1", false, true, "http://127.0.0.1:"},
        {"0x7f000001", false, true, "http://127.0.0.1:"},
        {"127.1", false, true, "http://127.0.0.1:"},
        {"localhost", false, true, "http://"},
        {"", false, true, "http://"},
        {"::ffff:127.0.0.1", true, true, "http://127.0.0.1:"},
        {"::1", true, true, "http://[::1]:"},
        {"[::1]", true, true, "http://[::1]:"},
        {"0.0.0.0", false, false, "http://0.0.0.0:"},
    };
    const bool v6 = ipv6_loopback();
    for (const auto& c : cases) {
        SCOPED_TRACE("--host '" + c.host + "'");
        if (c.ipv6 && !v6) continue;
        Site site;
        app::ServeOptions o = site.options();
        o.host = c.host;
        app::ServeSession s(o);
        ASSERT_EQ(s.open(), "");
        ASSERT_EQ(s.start(), "");
        EXPECT_EQ(s.loopback(), c.loopback);
        EXPECT_EQ(s.address().rfind(c.address, 0), 0u) << s.address();
        // A connection to the address listened on, with another site's name in Host.
        const std::string address = s.address().substr(7, s.address().rfind(':') - 7);
        httplib::Client client(address.front() == '[' ? address.substr(1, address.size() - 2) : address, s.port());
        auto r = client.Get("/api/build", {{"Host", "evil.example:" + std::to_string(s.port())}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.loopback ? 403 : 200);
        s.stop();
    }
}

TEST(ServeListen, WhatStopsItFromListeningIsSaid) {
    Site site;
    app::ServeSession holder(site.options());
    ASSERT_EQ(holder.open(), "");
    ASSERT_EQ(holder.start(), "");
    struct Case {
        std::string host;
        int port;
        std::string problem;
    } cases[] = {
        {"256.1.1.1", 0, "cannot listen on 256.1.1.1: it is not an IP address"},
        {"1.2.3.4.5", 0, "cannot listen on 1.2.3.4.5: it is not an IP address"},
        {"192.0.2.1", 0, "cannot listen on 192.0.2.1: " + std::string(std::strerror(EADDRNOTAVAIL))},
        // Another session holds the port: the second gets the port refused, not a share of it.
        {"127.0.0.1", holder.port(), "cannot listen on 127.0.0.1:" + std::to_string(holder.port()) + ": " + std::strerror(EADDRINUSE) +
                                         " (another program may use the port; choose one with --port)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        app::ServeOptions o = site.options();
        o.host = c.host;
        o.port = c.port;
        app::ServeSession s(o);
        ASSERT_EQ(s.open(), "");
        EXPECT_EQ(s.start(), c.problem);
    }
}

TEST(ServeRecord, AnExistingFileIsKeptUnlessForced) {
    Site site;
    const std::string scene = site.dir.path("scenes/main.json");
    const std::string before = read(scene);
    app::ServeOptions o = site.options();
    // The record path is the scene file itself, so comparing its text afterwards shows that open()
    // refused before it emptied the file.
    o.record = scene;
    {
        app::ServeSession s(o);
        EXPECT_EQ(s.open(), scene + " exists; give --force to replace it with the record file");
    }
    EXPECT_EQ(read(scene), before);
    // The link's target does not exist, so a check that follows links would find no file. The link
    // itself has to count as existing, and the target must not be created through it.
    fs::create_symlink(site.dir.path("elsewhere.play"), site.dir.path("link.play"));
    o.record = site.dir.path("link.play");
    {
        app::ServeSession s(o);
        EXPECT_NE(s.open().find("exists"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(site.dir.path("elsewhere.play")));

    o.record = site.dir.path("old.play");
    site.dir.write("old.play", "an old recording\n");
    o.force = true;
    {
        app::ServeSession s(o);
        // The session is never started: open() alone replaces the old text with the header. The
        // block ends the session before the file is read.
        ASSERT_EQ(s.open(), "");
    }
    EXPECT_EQ(read(o.record).rfind("# toysim serve session", 0), 0u);

    // Forced, a link is refused still: its target (a file of the user's) is left as it was.
    const std::string target = site.dir.write("precious.txt", "keep me\n");
    fs::remove(site.dir.path("link.play"));
    fs::create_symlink(target, site.dir.path("link.play"));
    o.record = site.dir.path("link.play");
    {
        app::ServeSession s(o);
        EXPECT_EQ(s.open(), o.record + " is a symbolic link; the record file is not written through one (give the path it names)");
    }
    EXPECT_EQ(read(target), "keep me\n");
    EXPECT_TRUE(fs::is_symlink(o.record));
}

TEST(ServeRecord, WriteErrorsAreReported) {
    Site site;
    app::ServeOptions o = site.options();
    o.force = true;
    // On Linux /dev/full can be opened but fails writes with ENOSPC, so open() has to notice that
    // writing failed, not just opening. The path exists, which is why force is set.
    o.record = "/dev/full";
    {
        app::ServeSession s(o);
        EXPECT_EQ(s.open(), "/dev/full: cannot write the record file: " + std::string(std::strerror(ENOSPC)));
    }

    // A record file whose reader goes away during the session.
    const std::string fifo = site.dir.path("rec.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Without O_NONBLOCK this would wait for a writer. The read end is opened first because
    // opening a FIFO for writing can wait for a reader or fail without one, and it stays open
    // until the session's open() has succeeded.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    o.record = fifo;
    app::ServeSession s(o);
    ASSERT_EQ(s.open(), "");
    EXPECT_EQ(s.record_error(), "");
    ::close(reader);
    ASSERT_EQ(s.start(), "");
    RawConnection c(s.port());
    ASSERT_TRUE(c.send(request("POST", "/api/touch", s.port(), "Content-Type: application/json\r\n", R"({"kind":"click","path":"Canvas/Go"})")));
    // The touch is still accepted: a lost recording does not stop the session. The failed write
    // shows up in record_error() some time after the answer, so it is polled with a deadline.
    EXPECT_EQ(status_of(c.response()), 202);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (s.record_error().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(s.record_error(), fifo + ": cannot write the record file: " + std::strerror(EPIPE));
}

TEST(ServeTouches, TouchesWaitingForTheNextFrameAreBounded) {
    Site site;
    app::ServeSession s(site.options());
    ASSERT_EQ(s.open(), "");  // not started: no frame takes the touches
    const std::string body = R"({"kind":"click","path":"Canvas/Go"})";
    // The request goes straight to answer(), with no port bound, so Host carries port 0 as in the
    // options.
    const std::string touch = "POST /api/touch HTTP/1.1\r\nHost: 127.0.0.1:0\r\nContent-Type: application/json\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
    // The queue is filled exactly: the touch numbered kMaxQueuedTouches is still taken, and the
    // next one gets 503 with a hint to try again after a second.
    for (std::size_t i = 0; i < app::kMaxQueuedTouches; ++i) ASSERT_EQ(status_of(s.answer(touch)), 202) << i;
    const std::string refused = s.answer(touch);
    EXPECT_EQ(status_of(refused), 503);
    EXPECT_NE(refused.find("Retry-After: 1"), std::string::npos);
}

}  // namespace
}  // namespace ts::testing
