// A quit in toysim serve ends the application session that the pages share, not the
// server: every page sees it, "Start again" opens a fresh session in its place, and only
// --exit-on-quit ends the process.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "platform/json_value.h"
#include "serve_support.h"

namespace ts::testing {
namespace {

namespace fs = std::filesystem;

// Go turns the Lamp to "On", which leaves a visible change in a session's state; a fresh session
// must not show it. Quit reaches the application through the Shell.
const char* kScene = R"({"objects": [{"name": "Canvas", "children": [
    {"name": "Shell", "components": [{"QuitApplication": {}}]},
    {"name": "Lamp", "components": [{"AnimationPlayer": {"states": ["Default", "On"]}}]},
    {"name": "Go", "components": [{"Image": {}}, {"Button": {"onClick": [{"target": "Canvas/Lamp", "call": "Play", "arg": "On"}]}}]},
    {"name": "Quit", "components": [{"Image": {}}, {"Button": {"onClick": [{"target": "Canvas/Shell", "call": "QuitApp"}]}}]}]}]})";
const char* kBuild = R"({"scenes": [{"index": 0, "name": "Main", "file": "main.json"}]})";

// Gives an empty text when the file can't be opened, so a search in it fails instead of crashing.
std::string read(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Without in_data the event's name alone decides.
bool has(const std::vector<EventStream::Event>& events, std::string_view name, std::string_view in_data = {}) {
    return std::any_of(events.begin(), events.end(), [&](const EventStream::Event& e) {
        return e.name == name && e.data.find(in_data) != std::string::npos;
    });
}

// The state of the latest snapshot on a stream.
Value snapshot_state(EventStream& s) {
    // Each snapshot replaces the one before, so the last wins. With no snapshot yet the result is
    // a null value, which is why callers wait for one first.
    Value state;
    for (const auto& e : s.events())
        if (e.name == "snapshot") state = *parse_json(e.data)->find("state");
    return state;
}

class ServeQuit : public Served {
protected:
    // Each test gets its own server, recording to session.play.
    void SetUp() override {
        app::ServeOptions o;
        o.record = dir.path("session.play");
        serve({{"main.json", kScene}, {"build.json", kBuild}}, o);
    }
    httplib::Result start_again() { return client().Post("/api/start-again", "", "application/json"); }
};

TEST_F(ServeQuit, AQuitEndsTheSessionForEveryPageAndStartAgainOpensAFreshOne) {
    // Two streams stand for two pages. Both must have their snapshot, and so be joined, before the
    // quit that each of them has to see.
    EventStream a(port), b(port);
    ASSERT_TRUE(a.wait([](auto& ev) { return has(ev, "snapshot"); }));
    ASSERT_TRUE(b.wait([](auto& ev) { return has(ev, "snapshot"); }));
    // The status tells the cases apart: 200 when there is no ended session to replace, 201 when a
    // new one is opened.
    EXPECT_EQ(start_again()->status, 200) << "nothing to start again before a quit";
    EXPECT_EQ(session->sessions(), 1);

    ASSERT_EQ(touch(R"({"kind":"click","path":"Canvas/Go"})")->status, 202);
    // The Lamp must have changed before the quit; otherwise the later check on the fresh session
    // would prove nothing.
    ASSERT_TRUE(wait_effect([](const Effect& e) { return e.kind == EffectKind::Anim; }));
    ASSERT_EQ(touch(R"({"kind":"click","path":"Canvas/Quit"})")->status, 202);
    for (EventStream* s : {&a, &b}) ASSERT_TRUE(s->wait([](auto& ev) { return has(ev, "effect", "\"app.quit\""); }));
    EXPECT_TRUE(session->quit_requested());
    // The server goes on: the ended session's pages stay joined, and what they would
    // send to it is refused rather than queued for an engine that no longer runs.
    auto refused = touch(R"({"kind":"click","path":"Canvas/Go"})");
    EXPECT_EQ(refused->status, 409);
    EXPECT_NE(refused->body.find("Start again"), std::string::npos) << refused->body;
    // The state can still be read after the quit, and it says that the application has quit.
    auto state = client().Get("/api/state");
    ASSERT_EQ(state->status, 200);
    EXPECT_EQ(*parse_json(state->body)->find("quit"), Value(true));

    auto first = start_again();
    ASSERT_EQ(first->status, 201) << first->body;
    EXPECT_EQ(first->body, R"({"started":true})");
    // A second page's "Start again" joins the session the first one started.
    EXPECT_EQ(start_again()->body, R"({"started":false})");
    // The joined request does not count: one quit and two requests make 2 sessions, not 3.
    EXPECT_EQ(session->sessions(), 2);
    EXPECT_FALSE(session->quit_requested());

    EventStream c(port);
    ASSERT_TRUE(c.wait([](auto& ev) { return has(ev, "snapshot"); }));
    const Value fresh = snapshot_state(c);
    EXPECT_EQ(*fresh.find("quit"), Value(false));
    // The Lamp may have no animation entry, a null one or a state other than "On"; each of these
    // passes as not carried over.
    const Value* lamp = fresh.find("objects")->find("Canvas/Lamp")->find("anim");
    EXPECT_TRUE(!lamp || lamp->is_null() || *lamp->find("state") != Value("On")) << "the Lamp is as the scene loads it";
    // Game time starts over with the new session, so it is still small.
    EXPECT_LT(fresh.find("time")->as_number(), 5.0);
    ASSERT_EQ(touch(R"({"kind":"click","path":"Canvas/Go"})")->status, 202);
    // A touch has to reach the new engine and its effect the new stream.
    ASSERT_TRUE(c.wait([](auto& ev) { return has(ev, "effect", "\"On\""); }));

    // Each session has a record file of its own, the ended one closed with its last line.
    EXPECT_NE(read(dir.path("session.play")).find("# ended at"), std::string::npos);
    // The second session's number goes before the extension, and the replay command in its file
    // names that file rather than the first one.
    const std::string second = read(dir.path("session.2.play"));
    EXPECT_NE(second.find("--script \"" + dir.path("session.2.play") + "\""), std::string::npos) << second;
}

// Opening a new session must release the old one's streams; otherwise a page would wait on a
// stream that sends nothing more. The wait allows up to 5 s, as the streams close in their own
// time.
TEST_F(ServeQuit, TheEndedSessionsStreamsCloseWhenANewOneStarts) {
    EventStream a(port);
    ASSERT_TRUE(a.wait([](auto& ev) { return has(ev, "snapshot"); }));
    ASSERT_EQ(touch(R"({"kind":"click","path":"Canvas/Quit"})")->status, 202);
    ASSERT_TRUE(a.wait([](auto& ev) { return has(ev, "effect", "\"app.quit\""); }));
    ASSERT_EQ(start_again()->status, 201);
    // The stream's reader thread ends when the server ends the stream.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (session->streams() != 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(session->streams(), 0u) << "no stream joined to the new session yet";
    // The request takes no fields, so a body with one is refused with 400, and a type other than
    // JSON with 415.
    EXPECT_EQ(client().Post("/api/start-again", "{\"x\":1}", "application/json")->status, 400);
    EXPECT_EQ(client().Post("/api/start-again", "x", "text/plain")->status, 415);
}

// toysim serve as the command runs it, on a thread of its own that a signal can stop.
struct Command {
    TempDir dir;
    // Receives run_serve's exit code. A promise gives out its future once, so a test asks for it a
    // single time per Command.
    std::promise<int> code;
    pthread_t thread{};
    std::ostringstream out, err;
    std::thread runner;

    // Lays out the scenes and a minimal page on disk before the thread starts, since run_serve is
    // given these directories.
    explicit Command(bool exit_on_quit, int port) {
        fs::create_directories(dir.path("scenes"));
        fs::create_directories(dir.path("web"));
        dir.write("scenes/build.json", kBuild);
        dir.write("scenes/main.json", kScene);
        dir.write("web/index.html", "<!doctype html><title>page</title>");
        app::ServeOptions o;
        o.port = port;
        o.scenes = dir.path("scenes");
        o.web = dir.path("web");
        o.speech_cache = dir.path("speech");
        o.exit_on_quit = exit_on_quit;
        // The new thread reports its own id through this promise, and the constructor waits for
        // it, so a signal can be aimed at the thread once the Command exists.
        std::promise<pthread_t> self;
        auto started = self.get_future();
        runner = std::thread([this, o, &self] {
            self.set_value(pthread_self());
            code.set_value(app::run_serve(o, out, err));
        });
        thread = started.get();
    }
    // A test that leaves early through an ASSERT still has a running server. The signal makes
    // run_serve return so that join() can finish; destroying a joinable std::thread would end the
    // whole test program. A test that has already joined skips this.
    ~Command() {
        if (runner.joinable()) {
            pthread_kill(thread, SIGTERM);
            runner.join();
        }
    }
};

// Binding to port 0 lets the system choose a port, and getsockname reads back which one. The
// socket is closed so that the server can bind that port itself.
int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Up to 200 tries with 25 ms between them, about 5 s plus the requests. A failed request counts as
// not yet.
bool quit_seen(int port) {
    httplib::Client c("127.0.0.1", port);
    for (int i = 0; i < 200; ++i) {
        if (auto r = c.Get("/api/state"); r && r->body.find("\"quit\":true") != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

// Doubles as the wait for the server to come up: requests that fail before it listens are repeated
// until one click is accepted with 202.
bool quit_through(int port) {
    httplib::Client c("127.0.0.1", port);
    for (int i = 0; i < 200; ++i) {
        if (auto r = c.Post("/api/touch", R"({"kind":"click","path":"Canvas/Quit"})", "application/json"); r && r->status == 202) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

// The first block must end with code 0 with no signal sent. In the second the server has to
// outlive the quit, open a new session and end only on SIGTERM, also with code 0.
TEST(ServeCommand, OnlyExitOnQuitEndsTheProcessWhenTheApplicationQuits) {
    {
        const int port = free_port();
        Command cmd(true, port);
        ASSERT_TRUE(quit_through(port));
        auto done = cmd.code.get_future();
        ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(done.get(), 0);
        // The join comes before cmd.out is read, because the runner thread writes to it.
        cmd.runner.join();
        EXPECT_NE(cmd.out.str().find("the application quit"), std::string::npos);
    }
    {
        const int port = free_port();
        Command cmd(false, port);
        ASSERT_TRUE(quit_through(port));
        // An accepted click is not yet a quit. Asking to start again before the quit has taken
        // effect would get 200 instead of 201.
        ASSERT_TRUE(quit_seen(port));
        auto done = cmd.code.get_future();
        httplib::Client c("127.0.0.1", port);
        auto again = c.Post("/api/start-again", "", "application/json");
        ASSERT_TRUE(again);
        EXPECT_EQ(again->status, 201) << "the server went on after the quit";
        pthread_kill(cmd.thread, SIGTERM);
        ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(done.get(), 0);
        cmd.runner.join();
    }
}

}  // namespace
}  // namespace ts::testing
