// The HTTP side of `toysim serve` (docs/serve-api.md). The only file that includes
// cpp-httplib; requests are parsed and checked here, and only touches that pass reach
// the engine thread's queue.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <thread>
#include <vector>

#include "app/serve.h"
#include "app/serve_hub.h"
#include "app/speech.h"
#include "platform/json_value.h"

namespace ts::app {

namespace fs = std::filesystem;

namespace {

constexpr auto kStreamTick = std::chrono::seconds(2);  // idle streams get a tick this often
constexpr std::uintmax_t kMaxStaticFile = 16u << 20;
constexpr std::size_t kMaxPath = 1024;

void json_error(httplib::Response& res, int status, const std::string& message) {
    res.status = status;
    res.set_content("{\"error\":" + Value(message).to_json() + "}", "application/json");
}

void json_ok(httplib::Response& res, const std::string& body, int status = 200) {
    res.status = status;
    res.set_content(body, "application/json");
    res.set_header("Cache-Control", "no-store");
}

std::string too_large() { return "the body is larger than " + std::to_string(kMaxBodyBytes) + " bytes"; }

// Bodies are refused from the head, before any is read: the page sends small ones with
// their length, and a body over the limit or of no stated length would otherwise be read
// (to the limit, or to its end to skip it) first. {0, ""} when the body may be read.
std::pair<int, std::string> refused_body(const httplib::Request& req) {
    if (req.has_header("Transfer-Encoding")) return {411, "a body is sent with its Content-Length"};
    if (!req.has_header("Content-Length")) return {0, {}};
    const std::string length = req.get_header_value("Content-Length");
    std::size_t n = 0;
    const auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), n);
    if (ec == std::errc::result_out_of_range) return {413, too_large()};
    if (ec != std::errc() || end != length.data() + length.size()) return {400, "Content-Length is a number of bytes"};
    if (n > kMaxBodyBytes) return {413, too_large()};
    return {0, {}};
}

bool is_loopback(const std::string& host) {
    return host == "localhost" || host == "::1" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

std::string host_in_url(const std::string& host) { return host.find(':') != std::string::npos ? "[" + host + "]" : host; }

const char* mime_for(const fs::path& p) {
    static const std::pair<const char*, const char*> types[] = {
        {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"}, {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},   {".svg", "image/svg+xml"},                 {".png", "image/png"},
        {".ico", "image/x-icon"},              {".json", "application/json"},             {".wav", "audio/wav"},
        {".txt", "text/plain; charset=utf-8"}, {".woff2", "font/woff2"}};
    const std::string ext = p.extension().string();
    for (const auto& [e, m] : types)
        if (ext == e) return m;
    return nullptr;
}

// The steps of a request path ("/a/b.svg", percent-decoded once), or none when one is
// empty or starts with a dot ("..", ".", hidden files, "//") or the path holds a NUL or
// a backslash.
std::optional<std::vector<std::string_view>> plain_steps(std::string_view rel) {
    if (rel.empty() || rel.front() != '/' || rel.find('\0') != std::string_view::npos || rel.find('\\') != std::string_view::npos)
        return std::nullopt;
    std::vector<std::string_view> steps;
    std::string_view rest = rel.substr(1);
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        std::string_view step = rest.substr(0, slash);
        if (step.empty() || step.front() == '.') return std::nullopt;
        steps.push_back(step);
        rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
    }
    return steps;
}

// Folders and files in web/ that belong to its tests and tools, not to the page.
bool private_name(std::string_view first) {
    return first == "node_modules" || first == "tests" || first == "test-results" || first == "playwright-report" ||
           first == "package.json" || first == "package-lock.json" || first == "playwright.config.js";
}

// A connection's bytes held in memory: the request to read, the response written. A
// response that turns into an event stream ends after its head, as if the page went.
class MemoryStream final : public httplib::Stream {
public:
    MemoryStream(std::string_view request, int local_port) : in_(request), local_port_(local_port) {}

    bool is_readable() const override { return pos_ < in_.size(); }
    bool is_writable() const override { return !event_stream_ && out_.size() < kMaxAnswer; }
    ssize_t read(char* ptr, size_t size) override {
        const std::size_t n = std::min(size, in_.size() - pos_);
        std::memcpy(ptr, in_.data() + pos_, n);
        pos_ += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        out_.append(ptr, size);
        // The response's head, past any interim "100 Continue".
        for (std::size_t end; !head_done_ && (end = out_.find("\r\n\r\n", head_start_)) != std::string::npos;) {
            if (out_.compare(head_start_, 10, "HTTP/1.1 1") == 0) {
                head_start_ = end + 4;
                continue;
            }
            head_done_ = true;
            // Only the event stream is sent in chunks.
            event_stream_ = out_.find("Content-Type: text/event-stream", head_start_) < end ||
                            out_.find("Transfer-Encoding: chunked", head_start_) < end;
        }
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = 40000;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = local_port_;
    }
    socket_t socket() const override { return INVALID_SOCKET; }

    bool at_end() const { return pos_ >= in_.size(); }
    void next_response() {
        head_done_ = event_stream_ = false;
        head_start_ = out_.size();
    }
    std::string take_output() { return std::move(out_); }

private:
    static constexpr std::size_t kMaxAnswer = 32u << 20;
    std::string_view in_;
    std::size_t pos_ = 0;
    std::string out_;
    std::size_t head_start_ = 0;
    bool head_done_ = false, event_stream_ = false;
    int local_port_;
};

// A connection's socket, with the limits the library's own connection loop lacks: a
// request's head and body must arrive within kRequestTime of its first byte (a page on
// loopback sends them at once; a client that trickles bytes would hold a thread for
// ever), a head is at most kMaxHead bytes, and writes go out while the client has only
// closed its sending side, so that a client which half-closes after its request still
// gets the answer.
class GuardedStream final : public httplib::Stream {
public:
    enum class Failure { None, Ended, TimedOut, HeadTooLarge };
    static constexpr auto kRequestTime = std::chrono::seconds(10);
    static constexpr std::size_t kMaxHead = 16u << 10;

    GuardedStream(socket_t sock, std::chrono::milliseconds read_timeout, std::chrono::milliseconds write_timeout)
        : sock_(sock), read_timeout_(read_timeout), write_timeout_(write_timeout) {}

    // Waits up to `idle` for the first byte of the next request: false when none came.
    bool next_request(std::chrono::milliseconds idle) {
        if (!wait(POLLIN, idle)) return false;
        deadline_ = std::chrono::steady_clock::now() + kRequestTime;
        failure_ = Failure::None;
        head_bytes_ = written_ = 0;
        head_done_ = close_asked_ = false;
        tail_ = 0;
        return true;
    }

    bool is_readable() const override { return wait(POLLIN, read_timeout_); }
    bool is_writable() const override { return wait(POLLOUT, write_timeout_); }

    ssize_t read(char* ptr, size_t size) override {
        if (failure_ != Failure::None) return -1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !wait(POLLIN, std::min(left, read_timeout_))) {
            failure_ = Failure::TimedOut;
            return -1;
        }
        if (!head_done_) size = std::min(size, kMaxHead + 1 - head_bytes_);
        ssize_t n;
        do n = ::recv(sock_, ptr, size, 0);
        while (n < 0 && errno == EINTR);
        if (n <= 0) {
            failure_ = Failure::Ended;
            return n;
        }
        for (ssize_t i = 0; i < n && !head_done_; ++i) {
            tail_ = (tail_ << 8) | static_cast<unsigned char>(ptr[i]);
            ++head_bytes_;
            head_done_ = (tail_ & 0xffffffffu) == 0x0d0a0d0au;
        }
        if (!head_done_ && head_bytes_ > kMaxHead) {
            failure_ = Failure::HeadTooLarge;
            return -1;
        }
        return n;
    }

    ssize_t write(const char* ptr, size_t size) override {
        // A request cut short by a limit is answered with that limit's status, below.
        if (failure_ == Failure::TimedOut || failure_ == Failure::HeadTooLarge) return -1;
        std::size_t sent = 0;
        while (sent < size) {
            if (!wait(POLLOUT, write_timeout_)) return -1;
            const ssize_t n = ::send(sock_, ptr + sent, size - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return -1;
            sent += static_cast<std::size_t>(n);
        }
        if (written_ == 0) {
            // The head goes out in the first write: does the answer close the connection?
            const std::string_view head(ptr, std::min(size, std::string_view(ptr, size).find("\r\n\r\n")));
            close_asked_ = head.find("\r\nConnection: close\r\n") != std::string_view::npos ||
                           head.substr(head.size() - std::min<std::size_t>(head.size(), 19)) == "\r\nConnection: close";
        }
        written_ += sent;
        return static_cast<ssize_t>(size);
    }

    bool close_asked() const { return close_asked_; }

    // Before closing a connection whose request may not have been read to its end: stop
    // sending, then read and drop what the client still sends for a moment, so that
    // closing does not reset the connection before the client has read the answer.
    void linger() {
        ::shutdown(sock_, SHUT_WR);
        char buf[4096];
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        for (std::size_t dropped = 0; dropped < (1u << 20) && std::chrono::steady_clock::now() < until;) {
            if (!wait(POLLIN, std::chrono::milliseconds(200))) break;
            const ssize_t n = ::recv(sock_, buf, sizeof buf, 0);
            if (n <= 0) break;
            dropped += static_cast<std::size_t>(n);
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(::getpeername, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(::getsockname, ip, port); }
    socket_t socket() const override { return sock_; }

    // After a request the library gave up on: the status for why, when nothing was
    // written for it yet and some of it had come.
    void answer_failure() {
        if (written_ > 0 || (head_bytes_ == 0 && failure_ != Failure::HeadTooLarge)) return;
        int status = 400;
        const char* reason = "Bad Request";
        std::string message = "the request ended before it was whole";
        if (failure_ == Failure::TimedOut) {
            status = 408, reason = "Request Timeout";
            message = "the request did not arrive within " + std::to_string(kRequestTime.count()) + " s";
        } else if (failure_ == Failure::HeadTooLarge) {
            status = 431, reason = "Request Header Fields Too Large";
            message = "the request's head is larger than " + std::to_string(kMaxHead) + " bytes";
        }
        const std::string body = "{\"error\":" + Value(message).to_json() + "}";
        const std::string response = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                                     "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                                     std::to_string(body.size()) + "\r\n\r\n" + body;
        failure_ = Failure::None;
        write(response.data(), response.size());
    }

private:
    bool wait(short events, std::chrono::milliseconds limit) const {
        pollfd p{sock_, events, 0};
        int r;
        do r = ::poll(&p, 1, static_cast<int>(limit.count()));
        while (r < 0 && errno == EINTR);
        // A half-closed peer reads as POLLIN|POLLRDHUP; only an error or a hang-up in
        // both directions ends writing.
        return r > 0 && (p.revents & events) != 0 && !(events == POLLOUT && (p.revents & (POLLERR | POLLHUP)));
    }

    template <class F>
    void address(F get, std::string& ip, int& port) const {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        ip.clear();
        port = 0;
        if (get(sock_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return;
        char text[INET6_ADDRSTRLEN] = {};
        if (a.ss_family == AF_INET) {
            const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
            ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
            port = ntohs(v4->sin_port);
        } else if (a.ss_family == AF_INET6) {
            const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
            ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
            port = ntohs(v6->sin6_port);
        }
        ip = text;
    }

    socket_t sock_;
    std::chrono::milliseconds read_timeout_, write_timeout_;
    std::chrono::steady_clock::time_point deadline_{};
    Failure failure_ = Failure::None;
    std::size_t head_bytes_ = 0, written_ = 0;
    bool head_done_ = false, close_asked_ = false;
    std::uint32_t tail_ = 0;
};

// httplib's server with our connection loop, and a way to hand it a connection's bytes
// without a socket.
class Server : public httplib::Server {
public:
    std::string answer(std::string_view request, int local_port) {
        MemoryStream strm(request, local_port);
        bool closed = false;
        // Requests sent one after another on the connection, as a keep-alive client would.
        for (int i = 0; i < kMaxRequestsPerAnswer && !closed && !strm.at_end(); ++i) {
            strm.next_response();
            if (!process_request(strm, i + 1 == kMaxRequestsPerAnswer, closed, nullptr)) break;
        }
        return strm.take_output();
    }

    // The library listens with a backlog of 5: a burst of pages and touches overflows it,
    // and connections then wait for the client to try again.
    void widen_backlog() { ::listen(svr_sock_, SOMAXCONN); }

private:
    static constexpr int kMaxRequestsPerAnswer = 4;

    bool process_and_close_socket(socket_t sock) override {
        using std::chrono::milliseconds;
        const int one = 1;
        ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        GuardedStream strm(sock, milliseconds(read_timeout_sec_ * 1000 + read_timeout_usec_ / 1000),
                           milliseconds(write_timeout_sec_ * 1000 + write_timeout_usec_ / 1000));
        bool ok = true;
        for (std::size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
            if (!strm.next_request(milliseconds(keep_alive_timeout_sec_ * 1000))) break;
            bool closed = false;
            ok = process_request(strm, left == 1, closed, nullptr);
            if (!ok) strm.answer_failure();
            if (!ok || strm.close_asked()) {
                strm.linger();
                break;
            }
            if (closed) break;
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return ok;
    }
};

}  // namespace

struct ServeSession::Impl {
    ServeOptions options;
    fs::path web_root;  // canonical
    fs::path scenes_root;  // canonical; sprites' pictures are served from it
    std::unique_ptr<ServedEngine> engine;
    std::unique_ptr<SpeechCache> speech;
    Server server;
    std::thread server_thread;
    std::atomic<bool> stopping{false};
    bool started = false;
    bool routed = false;
    int port = 0;

    Hub& hub() { return engine->hub(); }
    void routes();
    bool allowed_host(const httplib::Request& req) const;
    void serve_static(const httplib::Request& req, httplib::Response& res) const;
    void serve_scene_picture(const httplib::Request& req, httplib::Response& res) const;
    void touch(const httplib::Request& req, httplib::Response& res);
    void ad_close(const httplib::Request& req, httplib::Response& res);
    void events(const httplib::Request& req, httplib::Response& res);
    void speech_clip(const httplib::Request& req, httplib::Response& res);
};

ServeSession::ServeSession(ServeOptions options) : impl_(std::make_unique<Impl>()) { impl_->options = std::move(options); }

ServeSession::~ServeSession() { stop(); }

std::string ServeSession::open() {
    Impl& s = *impl_;
    fs::path web = s.options.web;
    if (web.empty()) {
        web = "web";
        if (!fs::is_regular_file(web / "index.html")) web = fs::path(s.options.scenes).parent_path() / "web";
    }
    std::error_code ec;
    s.web_root = fs::canonical(web, ec);
    if (ec || !fs::is_regular_file(s.web_root / "index.html", ec))
        return "no page in " + web.string() + " (a folder with index.html; give it with --web)";
    s.scenes_root = fs::canonical(s.options.scenes, ec);
    if (ec) s.scenes_root.clear();
    s.speech = std::make_unique<SpeechCache>(s.options.speech_cache.empty() ? default_speech_cache_dir() : s.options.speech_cache,
                                             s.options.speech_program);
    s.engine = std::make_unique<ServedEngine>(s.options);
    return s.engine->open();
}

std::string ServeSession::start() {
    Impl& s = *impl_;
    if (!s.engine) return "the session is not open";
    // A page that goes away mid-write must cost a failed write, not the process.
    ::signal(SIGPIPE, SIG_IGN);
    s.routes();
    s.server.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
    s.server.set_read_timeout(5, 0);
    s.server.set_write_timeout(5, 0);
    // An idle keep-alive connection holds a thread, and stopping waits for it.
    s.server.set_keep_alive_timeout(1);
    s.server.set_tcp_nodelay(true);
    if (s.options.port == 0) {
        s.port = s.server.bind_to_any_port(s.options.host);
        if (s.port <= 0) return "cannot listen on " + s.options.host + ": " + std::strerror(errno);
    } else {
        if (!s.server.bind_to_port(s.options.host, s.options.port))
            return "cannot listen on " + s.options.host + ":" + std::to_string(s.options.port) + ": " + std::strerror(errno) +
                   " (another program may use the port; choose one with --port)";
        s.port = s.options.port;
    }
    s.server.widen_backlog();
    s.engine->start();
    s.server_thread = std::thread([&s] { s.server.listen_after_bind(); });
    s.started = true;
    return {};
}

void ServeSession::stop() {
    Impl& s = *impl_;
    if (s.stopping.exchange(true)) return;
    if (s.started) {
        s.hub().close_all();  // streams end at once and free their threads
        s.server.stop();
        if (s.server_thread.joinable()) s.server_thread.join();
    }
    if (s.engine) s.engine->stop();
}

std::string ServeSession::answer(std::string_view request) {
    Impl& s = *impl_;
    if (!s.engine) return {};
    s.routes();
    return s.server.answer(request, s.port);
}

int ServeSession::port() const { return impl_->port; }
std::string ServeSession::address() const {
    return "http://" + host_in_url(impl_->options.host) + ":" + std::to_string(impl_->port) + "/";
}
bool ServeSession::quit_requested() const { return impl_->engine && impl_->engine->quit_requested(); }
std::int64_t ServeSession::frames_run() const { return impl_->engine ? impl_->engine->frames_run() : 0; }
std::size_t ServeSession::streams() const { return impl_->engine ? impl_->engine->hub().streams() : 0; }
double ServeSession::game_time() const { return impl_->engine ? impl_->engine->hub().time() : 0; }

// ---- requests ----------------------------------------------------------------------

bool ServeSession::Impl::allowed_host(const httplib::Request& req) const {
    // A page on another site must not reach a loopback server through a name that
    // resolves to it, nor post to it from its own origin.
    const std::string host = req.get_header_value("Host");
    if (is_loopback(options.host)) {
        const std::string p = ":" + std::to_string(port);
        if (host != "127.0.0.1" + p && host != "localhost" + p && host != "[::1]" + p && host != options.host + p) return false;
    }
    if (req.method == "POST" && req.has_header("Origin") && req.get_header_value("Origin") != "http://" + host) return false;
    return true;
}

void ServeSession::Impl::routes() {
    if (routed) return;
    routed = true;
    server.set_payload_max_length(kMaxBodyBytes);
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (!allowed_host(req)) {
            json_error(res, 403, "requests come from the page on this server only");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (auto [status, message] = refused_body(req); status != 0) {
            json_error(res, status, message);
            res.set_header("Connection", "close");  // the body, unread, must not pass for the next request
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return;
        if (res.status == 413) json_error(res, 413, too_large());
        else if (res.status == 404) json_error(res, 404, "not found");
        else json_error(res, res.status, "the request was refused");
    });
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        json_error(res, 500, "the server failed on this request");
    });

    server.Get("/api/build", [this](const httplib::Request&, httplib::Response& res) { json_ok(res, hub().build_json()); });
    server.Get("/api/scene", [this](const httplib::Request&, httplib::Response& res) { json_ok(res, hub().scene_json()); });
    server.Get("/api/state", [this](const httplib::Request&, httplib::Response& res) { json_ok(res, hub().state_json()); });
    server.Get("/api/timeline.svg", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(hub().timeline_svg(), "image/svg+xml");
        res.set_header("Cache-Control", "no-store");
    });
    server.Get("/api/events", [this](const httplib::Request& req, httplib::Response& res) { events(req, res); });
    server.Get(R"(/api/speech/([0-9a-f]{16})\.wav)", [this](const httplib::Request& req, httplib::Response& res) { speech_clip(req, res); });
    server.Post("/api/touch", [this](const httplib::Request& req, httplib::Response& res) { touch(req, res); });
    server.Post("/api/ad/close", [this](const httplib::Request& req, httplib::Response& res) { ad_close(req, res); });
    server.Get("/api/.*", [](const httplib::Request&, httplib::Response& res) { json_error(res, 404, "no such API"); });
    server.Post(".*", [](const httplib::Request&, httplib::Response& res) { json_error(res, 404, "no such API"); });
    server.Get("/scenes/.*", [this](const httplib::Request& req, httplib::Response& res) { serve_scene_picture(req, res); });
    server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { serve_static(req, res); });
}

void ServeSession::Impl::serve_scene_picture(const httplib::Request& req, httplib::Response& res) const {
    // Only the pictures that sprites name: never the scene files or anything beside them.
    const std::string rel = req.path.substr(std::string_view("/scenes").size());
    const auto steps = plain_steps(rel);
    if (!steps || steps->empty() || rel.back() == '/') return json_error(res, 404, "not found");
    std::error_code ec;
    const fs::path file = fs::canonical(scenes_root / fs::path(rel.substr(1)), ec);
    const std::string root = scenes_root.string() + "/";
    if (ec || scenes_root.empty() || file.string().compare(0, root.size(), root) != 0) return json_error(res, 404, "not found");
    const std::string ext = file.extension().string();
    if ((ext != ".svg" && ext != ".png") || !fs::is_regular_file(file, ec) || fs::file_size(file, ec) > kMaxStaticFile)
        return json_error(res, 404, "not found");
    std::ifstream in(file, std::ios::binary);
    std::ostringstream body;
    body << in.rdbuf();
    if (!in) return json_error(res, 404, "not found");
    res.set_content(std::move(body).str(), mime_for(file));
    res.set_header("Cache-Control", "no-cache");
    res.set_header("X-Content-Type-Options", "nosniff");
    // A picture opened on its own runs nothing.
    res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; img-src data:");
}

void ServeSession::Impl::serve_static(const httplib::Request& req, httplib::Response& res) const {
    // req.path is percent-decoded once; every step is checked on that text, and the
    // file's canonical path (symbolic links resolved) must lie inside the page's folder.
    std::string rel = req.path;
    if (rel == "/") rel = "/index.html";
    const auto steps = plain_steps(rel);
    if (!steps || steps->empty() || private_name(steps->front()) || rel.back() == '/') return json_error(res, 404, "not found");
    std::error_code ec;
    const fs::path file = fs::canonical(web_root / fs::path(rel.substr(1)), ec);
    if (ec) return json_error(res, 404, "not found");
    const std::string root = web_root.string() + "/";
    if (file.string().compare(0, root.size(), root) != 0) return json_error(res, 404, "not found");
    const char* mime = mime_for(file);
    if (!mime || !fs::is_regular_file(file, ec) || fs::file_size(file, ec) > kMaxStaticFile) return json_error(res, 404, "not found");
    std::ifstream in(file, std::ios::binary);
    std::ostringstream body;
    body << in.rdbuf();
    if (!in) return json_error(res, 404, "not found");
    res.set_content(std::move(body).str(), mime);
    res.set_header("Cache-Control", "no-cache");
    res.set_header("X-Content-Type-Options", "nosniff");
    if (std::string_view(mime).rfind("text/html", 0) == 0)
        res.set_header("Content-Security-Policy",
                       "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; media-src 'self' blob:; "
                       "object-src 'none'; base-uri 'none'; frame-ancestors 'none'");
}

namespace {

// A touch body: {"kind": "down"|"up"|"click"|"drag", "path": "Canvas/Button"[, "value": 0.5]}.
std::string parse_touch(const std::string& body, TouchRequest& t) {
    JsonError jerr;
    auto v = parse_json(body, &jerr);
    if (!v) return "the body is not JSON: " + jerr.message;
    if (!v->is_map()) return "the body is a JSON object {\"kind\": ..., \"path\": ...}";
    const Value* kind = nullptr;
    const Value* path = nullptr;
    const Value* value = nullptr;
    for (const auto& [k, x] : v->as_map()) {
        if (k == "kind") kind = &x;
        else if (k == "path") path = &x;
        else if (k == "value") value = &x;
        else return "unknown member \"" + k + "\" (a touch has kind, path and, for drag, value)";
    }
    if (!kind || !kind->is_string()) return "kind is one of down, up, click, drag";
    const std::string& k = kind->as_string();
    if (k == "down") t.kind = TouchRequest::Kind::Down;
    else if (k == "up") t.kind = TouchRequest::Kind::Up;
    else if (k == "click") t.kind = TouchRequest::Kind::Click;
    else if (k == "drag") t.kind = TouchRequest::Kind::Drag;
    else return "kind is one of down, up, click, drag, got \"" + k + "\"";
    if (!path || !path->is_string() || path->as_string().empty()) return "path is the object's path, a non-empty text";
    if (path->as_string().size() > kMaxPath) return "path is longer than " + std::to_string(kMaxPath) + " bytes";
    t.path = path->as_string();
    if (t.kind == TouchRequest::Kind::Drag) {
        if (!value || !value->is_number() || !std::isfinite(value->as_number()) || value->as_number() < 0 || value->as_number() > 1)
            return "drag needs value, the slider's position from 0 to 1";
        t.value = value->as_number();
    } else if (value) {
        return "only drag takes a value";
    }
    return {};
}

bool json_body(const httplib::Request& req) {
    const std::string type = req.get_header_value("Content-Type");
    constexpr std::string_view json = "application/json";
    return type.rfind(json, 0) == 0 && (type.size() == json.size() || type[json.size()] == ';' || type[json.size()] == ' ');
}

}  // namespace

void ServeSession::Impl::touch(const httplib::Request& req, httplib::Response& res) {
    if (!json_body(req)) return json_error(res, 415, "a touch is sent as application/json");
    TouchRequest t;
    if (std::string bad = parse_touch(req.body, t); !bad.empty()) return json_error(res, 400, bad);
    if (std::string bad = hub().check(t); !bad.empty()) return json_error(res, 400, bad);
    engine->submit(t);
    json_ok(res, "{\"accepted\":true}", 202);
}

void ServeSession::Impl::ad_close(const httplib::Request& req, httplib::Response& res) {
    if (!req.body.empty()) {
        if (!json_body(req)) return json_error(res, 415, "the body, when there is one, is application/json");
        auto v = parse_json(req.body);
        if (!v || !v->is_map() || !v->as_map().empty()) return json_error(res, 400, "closing the advertisement takes no members: {}");
    }
    if (!hub().ad_on_screen()) return json_error(res, 409, "no advertisement is on screen");
    TouchRequest t;
    t.kind = TouchRequest::Kind::AdClose;
    engine->submit(t);
    json_ok(res, "{\"accepted\":true}", 202);
}

void ServeSession::Impl::events(const httplib::Request& req, httplib::Response& res) {
    // A stream has no end to count bytes from: ranges of it would be cut out of a stream
    // that never stops.
    if (req.has_header("Range")) return json_error(res, 416, "the event stream is read whole, without Range");
    std::shared_ptr<StreamClient> c = hub().connect(kMaxStreams);
    if (!c)
        return json_error(res, 503, stopping ? "the server is stopping"
                                             : "too many event streams open (at most " + std::to_string(kMaxStreams) + ")");
    Hub* h = &hub();
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Accel-Buffering", "no");
    res.set_chunked_content_provider(
        "text/event-stream",
        [c, h](std::size_t, httplib::DataSink& sink) {
            std::deque<std::string> out;
            if (!sink.is_writable()) return false;  // the page went: free the thread now, not after a tick
            {
                std::unique_lock lock(c->m);
                // Wait with a limit: an idle stream writes a tick, and a page that has gone
                // fails that write and frees the thread.
                c->cv.wait_for(lock, kStreamTick, [&] { return !c->queue.empty() || c->closed; });
                if (c->closed) {
                    lock.unlock();
                    sink.done();
                    return true;
                }
                out.swap(c->queue);
                c->bytes = 0;
            }
            std::string text;
            if (out.empty()) text = h->tick_message();
            for (const auto& m : out) text += m;
            return sink.write(text.data(), text.size());
        },
        [c, h](bool) { h->disconnect(c); });
}

void ServeSession::Impl::speech_clip(const httplib::Request& req, httplib::Response& res) {
    const std::string key = req.matches[1];
    std::optional<SpeechLine> line = hub().speech(key);
    if (!line) return json_error(res, 404, "no spoken line with that key in the scenes served");
    SpeechCache::Result r = speech->render(line->text, line->voice);
    if (!r.file) return json_error(res, 503, "the line cannot be spoken: " + r.error);
    std::ifstream in(*r.file, std::ios::binary);
    std::ostringstream body;
    body << in.rdbuf();
    res.set_content(std::move(body).str(), "audio/wav");
    res.set_header("Cache-Control", "max-age=86400");
}

// ---- the command -------------------------------------------------------------------

int run_serve(const ServeOptions& options, std::ostream& out, std::ostream& err) {
    if (options.list_scenes) {
        BuildListResult build = load_build_list((fs::path(options.scenes) / "build.json").string());
        if (!build.ok()) {
            err << "toysim serve: " << build.issues.front().line() << '\n';
            return 1;
        }
        for (const auto& s : build.list.scenes) out << s.name << '\n';
        return 0;
    }
    // Every thread started from here blocks the stop signals; this one waits for them.
    sigset_t stop_signals, old;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, &old);
    int code = 0;
    {
        ServeSession session(options);
        std::string problem = session.open();
        if (problem.empty()) {
            if (!is_loopback(options.host))
                err << "toysim serve: warning: listening on " << options.host
                    << " makes the simulator reachable from other machines, and nothing checks who they are\n";
            problem = session.start();
        }
        if (!problem.empty()) {
            err << "toysim serve: " << problem << '\n';
            code = 1;
        } else {
            out << "toysim serve: open " << session.address() << " (Ctrl-C stops)" << std::endl;
            for (;;) {
                const timespec wait{0, 200'000'000};
                const int sig = sigtimedwait(&stop_signals, nullptr, &wait);
                if (sig == SIGINT || sig == SIGTERM) {
                    out << "toysim serve: stopping" << std::endl;
                    break;
                }
                if (session.quit_requested()) {
                    out << "toysim serve: the application quit" << std::endl;
                    break;
                }
            }
            session.stop();
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return code;
}

}  // namespace ts::app
