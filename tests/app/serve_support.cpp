/*
 * Runs a served session for a test and collects what comes out of it. EventStream reads one event
 * stream on its own thread and cuts the bytes into events; Served writes a site into a scratch
 * folder, starts a session on it and gathers effects through the observer. Both append under m_
 * and notify cv_, while the test waits with a predicate or takes a copy. The reading thread and
 * the session must end before the members they use are destroyed.
 */
#include "serve_support.h"

#include <filesystem>

#include "support/scene_fixture.h"

namespace ts::testing {

EventStream::EventStream(int port, std::string path) {
    thread_ = std::thread([this, port, path] {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(10, 0);
        {
            std::lock_guard lock(client_m_);
            client_ = &c;
        }
        auto res = c.Get(
            path,
            [this](const httplib::Response& r) {
                status_ = r.status;
                // False ends a refused request at its head; status_ already holds the code by
                // then.
                return r.status == 200;
            },
            [this](const char* data, std::size_t n) {
                std::lock_guard lock(m_);
                buffer_.append(data, n);
                // A chunk may hold several messages or part of one. A blank line ends a message; a
                // tail such as "event: eff" stays in buffer_ until the next chunk completes it.
                for (std::size_t end; (end = buffer_.find("\n\n")) != std::string::npos;) {
                    Event e;
                    std::string_view block(buffer_.data(), end);
                    while (!block.empty()) {
                        const std::size_t nl = block.find('\n');
                        std::string_view line = block.substr(0, nl);
                        if (line.rfind("event: ", 0) == 0) e.name = line.substr(7);
                        else if (line.rfind("data: ", 0) == 0) e.data = line.substr(6);
                        else if (line.rfind("id: ", 0) == 0) e.id = line.substr(4);
                        block.remove_prefix(nl == std::string_view::npos ? block.size() : nl + 1);
                    }
                    buffer_.erase(0, end + 2);
                    events_.push_back(std::move(e));
                }
                cv_.notify_all();
                return !stop_.load();
            });
        if (res && status_ == 0) status_ = res->status;
        {
            std::lock_guard lock(client_m_);
            // c is about to be destroyed. Clearing the pointer under client_m_ keeps close() from
            // calling stop() on a dead client.
            client_ = nullptr;
        }
        std::lock_guard lock(m_);
        // Wakes a wait() whose predicate looks at status() instead of the events, as for a refused
        // stream that brings none.
        cv_.notify_all();
    });
}

EventStream::~EventStream() { close(); }

void EventStream::close() {
    stop_ = true;
    {
        // Ends a read that is waiting for the next message.
        std::lock_guard lock(client_m_);
        if (client_) client_->stop();
    }
    if (thread_.joinable()) thread_.join();
}

bool EventStream::wait(const std::function<bool(const std::vector<Event>&)>& pred, std::chrono::milliseconds limit) {
    // pred runs with m_ held, so it must not call events(), which locks m_ again.
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, limit, [&] { return pred(events_); });
}

std::vector<EventStream::Event> EventStream::events() {
    std::lock_guard lock(m_);
    return events_;
}

Served::~Served() {
    // effects_, cv_ and m_ are declared after session and so destroyed before it. The observer
    // uses them, so the session has to stop while they still exist.
    if (session) session->stop();
}

void Served::serve(const std::map<std::string, std::string>& scene_files, app::ServeOptions options) {
    std::filesystem::create_directories(dir.path("scenes"));
    std::filesystem::create_directories(dir.path("web/js"));
    for (const auto& [name, text] : scene_files) dir.write("scenes/" + name, text);
    dir.write("web/index.html", "<!doctype html><title>page</title>");
    dir.write("web/js/main.js", "export {};");
    options.port = 0;
    options.scenes = dir.path("scenes");
    options.web = dir.path("web");
    options.speech_cache = dir.path("speech");
    options.observer = [this](const Effect& e) {
        std::lock_guard lock(m_);
        effects_.push_back(e);
        cv_.notify_all();
    };
    session = std::make_unique<app::ServeSession>(std::move(options));
    const std::string opened = session->open();
    // A failed ASSERT returns from serve(), not from the test that called it; port is then still
    // 0.
    ASSERT_EQ(opened, "");
    const std::string started = session->start();
    ASSERT_EQ(started, "");
    port = session->port();
}

httplib::Client Served::client() {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(5, 0);
    return c;
}

httplib::Result Served::touch(const std::string& body) { return client().Post("/api/touch", body, "application/json"); }

bool Served::wait_effect(const std::function<bool(const Effect&)>& pred, std::chrono::milliseconds limit) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, limit, [&] { return std::any_of(effects_.begin(), effects_.end(), pred); });
}

void Served::wait_time(double t) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (session->game_time() < t && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

std::vector<Effect> Served::effects() {
    std::lock_guard lock(m_);
    return effects_;
}

std::size_t Served::count(std::string_view kind, std::string_view target) {
    // An empty k equals no effect's kind, so the count is then 0.
    const std::optional<EffectKind> k = kind_named(kind);
    std::lock_guard lock(m_);
    return static_cast<std::size_t>(std::count_if(effects_.begin(), effects_.end(), [&](const Effect& e) {
        return e.kind == k && (target.empty() || e.target == target);
    }));
}

}  // namespace ts::testing
