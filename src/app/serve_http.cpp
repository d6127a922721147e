// The HTTP side of `toysim serve` (docs/serve-api.md). The only file that includes
// cpp-httplib; requests are parsed and checked here, and only touches that pass reach
// the engine thread's queue.
#include <arpa/inet.h>
#include <httplib.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cctype>
#include <mutex>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

#include "app/serve.h"
#include "app/serve_hub.h"
#include "app/serve_watch.h"
#include "app/speech.h"
#include "platform/file_read.h"
#include "platform/json_value.h"

namespace ts::app {

namespace fs = std::filesystem;

namespace {

// Idle streams get a tick this often: the page's clock is the engine's frame time as last
// told, so between frames that change nothing the tick keeps it close to the engine's.
constexpr auto kStreamTick = std::chrono::milliseconds(100);
constexpr FileLimit kStaticFileLimit{"a file of the page", std::size_t{16} << 20};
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

// ?scene=current draws the current scene only; ?width=N fits the picture to N pixels.
std::string picture_view(const httplib::Request& req, TimelineView& view) {
    for (const auto& [key, value] : req.params) {
        if (key == "scene") {
            if (value != "current" && value != "all") return "scene is current or all";
            view.current_scene = value == "current";
        } else if (key == "width") {
            int w = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), w);
            if (ec != std::errc() || end != value.data() + value.size() || w < 200 || w > 8000)
                return "width is a whole number of pixels from 200 to 8000";
            view.width = w;
        } else if (key != "at") {
            return "unknown parameter \"" + key + "\" (the picture takes scene and width)";
        }
    }
    return {};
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

// Request heads, before the library reads them.

// Where the head that starts `bytes` ends (past its empty line), searching from `from`;
// npos while it is not whole. The library ends a head at the first empty CRLF line after
// the request line, and so does this.
std::size_t head_end(std::string_view bytes, std::size_t from = 0) {
    const std::size_t first = bytes.find('\n');
    if (first == std::string_view::npos) return std::string_view::npos;
    const std::size_t at = bytes.find("\n\r\n", std::max(first, from < 2 ? 0 : from - 2));
    return at == std::string_view::npos ? at : at + 3;
}

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// What a whole head says about its body, and what it may not carry: a header that
// decides how the request is read, or whom it comes from, given twice (which one
// counts?), and more than one range (each range is a copy of the answer).
struct HeadCheck {
    int status = 0;  // 0: the head may be handled
    std::string message;
    std::size_t body = 0;  // Content-Length, when it is a number
};

// A header's name is a token: no space in it, nor between it and its colon. One that is
// not would not be read as the header it spells (the library would take "Content-Length "
// for another header and wait for a body to its end).
bool token(std::string_view name) {
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (!std::isalnum(c) && std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) == std::string_view::npos) return false;
    return true;
}

HeadCheck check_head(std::string_view head) {
    HeadCheck r;
    int lengths = 0, hosts = 0, origins = 0, ranges = 0;
    bool several_ranges = false, bad_name = false;
    std::string_view rest = head.substr(std::min(head.size(), head.find('\n') + 1));
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
        // As the library reads them: lines that do not end in CRLF are skipped.
        if (line.empty() || line.back() != '\r') continue;
        line.remove_suffix(1);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = line.substr(0, colon);
        bad_name = bad_name || !token(name);
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        if (same_name(name, "Content-Length")) {
            ++lengths;
            std::from_chars(value.data(), value.data() + value.size(), r.body);
        } else if (same_name(name, "Host")) {
            ++hosts;
        } else if (same_name(name, "Origin")) {
            ++origins;
        } else if (same_name(name, "Range")) {
            ++ranges;
            several_ranges = several_ranges || value.find(',') != std::string_view::npos;
        }
    }
    auto twice = [&](const char* name) {
        r.status = 400;
        r.message = std::string(name) + " is given more than once";
    };
    if (bad_name) {
        r.status = 400;
        r.message = "a header's name is one word followed at once by its colon";
    } else if (lengths > 1) twice("Content-Length");
    else if (hosts > 1) twice("Host");
    else if (origins > 1) twice("Origin");
    else if (ranges > 1 || several_ranges) {
        r.status = 416;
        r.message = "a request asks for one range at most";
    }
    return r;
}

std::string error_response(int status, const std::string& message) {
    const char* reason = status == 400   ? "Bad Request"
                         : status == 408 ? "Request Timeout"
                         : status == 416 ? "Range Not Satisfiable"
                         : status == 431 ? "Request Header Fields Too Large"
                                         : "Error";
    const std::string body = "{\"error\":" + Value(message).to_json() + "}";
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
}

// The listening socket.

bool loopback_address(const sockaddr_storage& a) {
    if (a.ss_family == AF_INET) return (ntohl(reinterpret_cast<const sockaddr_in&>(a).sin_addr.s_addr) >> 24) == 127;
    if (a.ss_family != AF_INET6) return false;
    const in6_addr& v6 = reinterpret_cast<const sockaddr_in6&>(a).sin6_addr;
    return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
}

// The address as a page's URL would name it; an IPv4 address mapped into IPv6 as itself.
std::string address_text(const sockaddr_storage& a, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    port = 0;
    if (a.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (a.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
        if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) ::inet_ntop(AF_INET, &v6.sin6_addr.s6_addr[12], text, sizeof text);
        else ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    return text;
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
    std::string_view rest() const { return in_.substr(pos_); }
    std::size_t position() const { return pos_; }
    void next_response() {
        head_done_ = event_stream_ = false;
        head_start_ = out_.size();
    }
    void append(const std::string& bytes) { out_ += bytes; }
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

// A connection's socket, read through a buffer, with the limits the library's own
// connection loop lacks: a request's head and body must arrive within kRequestTime of
// its first byte, with no pause of the read timeout (a page on loopback sends them at
// once; a client that trickles bytes would hold a thread for ever), a head is at most kMaxHead bytes and is whole in the
// buffer before the library reads it (so it can be checked first), and writes go out
// while the client has only closed its sending side, so that a client which half-closes
// after its request still gets the answer.
class GuardedStream final : public httplib::Stream {
public:
    enum class Failure { None, Ended, Stalled, TimedOut, HeadTooLarge };
    static constexpr auto kRequestTime = std::chrono::seconds(10);
    static constexpr std::size_t kMaxHead = 16u << 10;

    GuardedStream(socket_t sock, std::chrono::milliseconds read_timeout, std::chrono::milliseconds write_timeout,
                  std::atomic<std::uint64_t>& reads)
        : sock_(sock), read_timeout_(read_timeout), write_timeout_(write_timeout), reads_(reads) {}

    // Waits up to `idle` for the first byte of the next request (it may be here already,
    // sent with the last one): false when none came.
    bool next_request(std::chrono::milliseconds idle) {
        if (begin_ == end_ && !wait(POLLIN, idle)) return false;
        std::memmove(buf_, buf_ + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
        deadline_ = std::chrono::steady_clock::now() + kRequestTime;
        failure_ = Failure::None;
        received_ = end_;
        consumed_ = written_ = 0;
        close_asked_ = false;
        return true;
    }

    // Reads until the buffer holds the request's whole head: false when it did not come
    // (failure says why).
    bool read_head(std::string_view& head) {
        std::size_t scanned = 0;
        for (;;) {
            const std::string_view bytes(buf_, end_);
            if (const std::size_t end = head_end(bytes, scanned); end != std::string_view::npos) {
                if (end > kMaxHead) break;
                head = bytes.substr(0, end);
                return true;
            }
            scanned = end_;
            if (end_ > kMaxHead) break;
            if (!fill()) return false;
        }
        failure_ = Failure::HeadTooLarge;
        return false;
    }

    // Bytes of this request that the library has read so far.
    std::size_t consumed() const { return consumed_; }

    bool is_readable() const override { return begin_ < end_ || wait(POLLIN, read_timeout_); }
    bool is_writable() const override { return wait(POLLOUT, write_timeout_); }

    ssize_t read(char* ptr, size_t size) override {
        if (failure_ != Failure::None) return -1;
        if (begin_ == end_ && !fill()) return -1;
        const std::size_t n = std::min(size, end_ - begin_);
        std::memcpy(ptr, buf_ + begin_, n);
        begin_ += n;
        consumed_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        // A request cut short by a limit is answered with that limit's status, below.
        if (failure_ == Failure::Stalled || failure_ == Failure::TimedOut || failure_ == Failure::HeadTooLarge) return -1;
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
        begin_ = end_ = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        for (std::size_t dropped = 0; dropped < (1u << 20) && std::chrono::steady_clock::now() < until;) {
            if (!wait(POLLIN, std::chrono::milliseconds(200))) break;
            const ssize_t n = ::recv(sock_, buf_, sizeof buf_, 0);
            reads_.fetch_add(1, std::memory_order_relaxed);
            if (n <= 0) break;
            dropped += static_cast<std::size_t>(n);
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(::getpeername, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(::getsockname, ip, port); }
    socket_t socket() const override { return sock_; }

    // After a request the library gave up on (or whose head did not come whole): the
    // status for why, when nothing was written for it yet and some of it had come.
    void answer_failure() {
        if (written_ > 0 || (received_ == 0 && failure_ != Failure::HeadTooLarge)) return;
        std::string response;
        if (failure_ == Failure::TimedOut)
            response = error_response(408, "the request did not arrive within " + std::to_string(kRequestTime.count()) + " s");
        else if (failure_ == Failure::Stalled)
            response = error_response(408, "the request stopped for " + std::to_string(read_timeout_.count() / 1000) + " s before it was whole");
        else if (failure_ == Failure::HeadTooLarge)
            response = error_response(431, "the request's head is larger than " + std::to_string(kMaxHead) + " bytes");
        else
            response = error_response(400, "the request ended before it was whole");
        answer(response);
    }

    // Writes a whole response of our own.
    void answer(const std::string& response) {
        failure_ = Failure::None;
        write(response.data(), response.size());
    }

private:
    // At least one more byte in the buffer, within the request's time; false when none
    // came (failure_ says why).
    bool fill() {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !wait(POLLIN, std::min(left, read_timeout_))) {
            failure_ = left <= read_timeout_ ? Failure::TimedOut : Failure::Stalled;
            return false;
        }
        if (begin_ == end_) begin_ = end_ = 0;
        ssize_t n;
        do n = ::recv(sock_, buf_ + end_, sizeof buf_ - end_, 0);
        while (n < 0 && errno == EINTR);
        reads_.fetch_add(1, std::memory_order_relaxed);
        if (n <= 0) {
            failure_ = Failure::Ended;
            return false;
        }
        end_ += static_cast<std::size_t>(n);
        received_ += static_cast<std::size_t>(n);
        return true;
    }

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
        ip = address_text(a, port);
    }

    socket_t sock_;
    std::chrono::milliseconds read_timeout_, write_timeout_;
    std::atomic<std::uint64_t>& reads_;
    std::chrono::steady_clock::time_point deadline_{};
    Failure failure_ = Failure::None;
    // The head must fit with room to spare: a read may bring the body along.
    char buf_[kMaxHead + 8192];
    std::size_t begin_ = 0, end_ = 0;
    std::size_t received_ = 0, consumed_ = 0, written_ = 0;
    bool close_asked_ = false;
};

// httplib's server with our listening socket and connection loop, and a way to hand it
// a connection's bytes without a socket.
class Server : public httplib::Server {
public:
    std::string answer(std::string_view request, int local_port) {
        MemoryStream strm(request, local_port);
        bool closed = false;
        // Requests sent one after another on the connection, as a keep-alive client would.
        for (int i = 0; i < kMaxRequestsPerAnswer && !closed && !strm.at_end(); ++i) {
            strm.next_response();
            const std::size_t start = strm.position();
            const std::size_t end = head_end(strm.rest());
            HeadCheck head;
            if (end != std::string_view::npos) head = check_head(strm.rest().substr(0, end));
            if (head.status != 0) {
                strm.append(error_response(head.status, head.message));
                break;
            }
            if (!process_request(strm, i + 1 == kMaxRequestsPerAnswer, closed, nullptr)) break;
            // A body the answer left unread must not pass for the next request.
            if (end != std::string_view::npos && strm.position() - start < end + head.body) break;
        }
        return strm.take_output();
    }

    // Binds and listens on host:port with the system's full backlog (the library listens
    // with 5: a burst of pages and touches overflows it). "" or why it cannot.
    std::string listen_on(const std::string& host, int port) {
        std::string node = host;
        if (node.size() > 2 && node.front() == '[' && node.back() == ']') node = node.substr(1, node.size() - 2);
        // Text that can only be meant as a numeric address is never looked up as a name.
        const bool numeric = node.find(':') != std::string::npos ||
                             (!node.empty() && node.find_first_not_of("0123456789.") == std::string::npos);
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = numeric ? AI_NUMERICHOST : 0;
        addrinfo* found = nullptr;
        const std::string service = std::to_string(port);
        if (const int rc = ::getaddrinfo(node.empty() ? nullptr : node.c_str(), service.c_str(), &hints, &found); rc != 0) {
            if (numeric && rc == EAI_NONAME) return "it is not an IP address";
            return rc == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(rc);
        }
        std::string why = "no address to listen on";
        for (const addrinfo* a = found; a && svr_sock_ == INVALID_SOCKET; a = a->ai_next) {
            const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
            if (fd < 0) {
                why = std::strerror(errno);
                continue;
            }
            // Reuse of the address (a port left in TIME_WAIT), not of a port in use.
            const int one = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
            if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
                why = std::strerror(errno);
                ::close(fd);
                continue;
            }
            svr_sock_ = fd;
        }
        ::freeaddrinfo(found);
        return svr_sock_ == INVALID_SOCKET ? why : "";
    }

    // The address listened on.
    bool bound(sockaddr_storage& a) const {
        socklen_t len = sizeof a;
        return svr_sock_ != INVALID_SOCKET && ::getsockname(svr_sock_, reinterpret_cast<sockaddr*>(&a), &len) == 0;
    }

    // Ends the accept loop, whether or not it has started yet (the library's stop()
    // does nothing until the loop has marked itself running). The socket is closed by
    // release(), once the loop's thread is gone, so its number is not reused under it.
    void halt() {
        halted_ = svr_sock_.exchange(INVALID_SOCKET);
        if (halted_ != INVALID_SOCKET) ::shutdown(halted_, SHUT_RDWR);
    }
    void release() {
        if (svr_sock_ != INVALID_SOCKET) halt();
        if (halted_ != INVALID_SOCKET) ::close(halted_);
        halted_ = INVALID_SOCKET;
    }

    std::uint64_t socket_reads() const { return socket_reads_.load(); }

private:
    static constexpr int kMaxRequestsPerAnswer = 4;

    bool process_and_close_socket(socket_t sock) override {
        using std::chrono::milliseconds;
        const int one = 1;
        ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto strm = std::make_unique<GuardedStream>(sock, milliseconds(read_timeout_sec_ * 1000 + read_timeout_usec_ / 1000),
                                                    milliseconds(write_timeout_sec_ * 1000 + write_timeout_usec_ / 1000), socket_reads_);
        bool ok = true;
        for (std::size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
            if (!strm->next_request(milliseconds(keep_alive_timeout_sec_ * 1000))) break;
            std::string_view head;
            if (!strm->read_head(head)) {
                strm->answer_failure();
                strm->linger();
                ok = false;
                break;
            }
            const HeadCheck checked = check_head(head);
            if (checked.status != 0) {
                strm->answer(error_response(checked.status, checked.message));
                strm->linger();
                break;
            }
            const std::size_t whole = head.size() + checked.body;
            bool closed = false;
            ok = process_request(*strm, left == 1, closed, nullptr);
            if (!ok) strm->answer_failure();
            // A body the answer left unread must not pass for the next request.
            if (!ok || strm->close_asked() || strm->consumed() < whole) {
                strm->linger();
                break;
            }
            if (closed) break;
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return ok;
    }

    std::atomic<std::uint64_t> socket_reads_{0};
    socket_t halted_ = INVALID_SOCKET;
};

}  // namespace

struct ServeSession::Impl {
    // New → Open → Running → Stopped; a failed open() leaves it Broken, and only an
    // Open session starts.
    enum class Phase { New, Open, Broken, Running, Stopped };

    ServeOptions options;
    fs::path web_root;  // canonical
    fs::path scenes_root;  // canonical; sprites' pictures are served from it
    // The application session the pages join. A quit ends it (its engine thread stops);
    // "Start again" puts a fresh one in its place. HTTP threads take a reference for the
    // request they answer, so an ended session lives on while a stream still reads it.
    mutable std::mutex engine_m;
    std::shared_ptr<ServedEngine> engine;
    int sessions = 0;                // started so far; numbers the record files
    std::string earlier_record_error;  // the first one of a session that has ended
    std::mutex restart_m;            // one start again at a time, and none once stopping
    std::unique_ptr<SpeechCache> speech;
    Server server;
    std::thread server_thread;
    std::mutex phase_m;  // open, start and stop one at a time
    std::atomic<Phase> phase{Phase::New};
    std::atomic<bool> opened{false};  // open() succeeded: the hub exists
    std::atomic<bool> stopping{false};
    bool routed = false;
    // Decided from the address bound, not from how --host spelled it; until then the
    // stricter answer.
    bool loopback = true;
    std::string bound_address = "127.0.0.1";
    int port = 0;

    std::shared_ptr<ServedEngine> current() const {
        std::lock_guard lock(engine_m);
        return engine;
    }
    std::string start_again(bool& started);
    void start_again(const httplib::Request& req, httplib::Response& res);
    // A fresh session on `start` in place of the current one (restart_m held for the _locked one).
    std::string renew(const std::string& start, const std::function<std::string(ServedEngine&)>& prepare);
    std::string renew_locked(const std::string& start, const std::function<std::string(ServedEngine&)>& prepare);
    std::unique_ptr<ServeWatch> watch;
    bool usable() const {
        const Phase p = phase.load();
        return p == Phase::Open || p == Phase::Running;
    }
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
    std::lock_guard lock(s.phase_m);
    if (s.phase != Impl::Phase::New) return "the session was opened before";
    s.phase = Impl::Phase::Broken;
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
    auto engine = std::make_shared<ServedEngine>(s.options);
    std::string problem = engine->open();
    {
        std::lock_guard e(s.engine_m);
        s.engine = std::move(engine);
        s.sessions = 1;
    }
    if (problem.empty() && s.options.watch) {
        ServeWatch::Host host;
        host.current = [&s] { return s.current(); };
        host.renew = [&s](const std::string& scene, const std::function<std::string(ServedEngine&)>& prepare) { return s.renew(scene, prepare); };
        host.log = [&s](const std::string& line) {
            if (s.options.log) s.options.log(line);
        };
        s.watch = std::make_unique<ServeWatch>(s.options, std::move(host));
        problem = s.watch->open();
    }
    if (problem.empty()) {
        s.opened = true;
        s.phase = Impl::Phase::Open;
    }
    return problem;
}

std::string ServeSession::start() {
    Impl& s = *impl_;
    std::lock_guard lock(s.phase_m);
    if (s.phase == Impl::Phase::Running) return {};
    if (s.phase == Impl::Phase::Stopped) return "the session was stopped";
    if (s.phase != Impl::Phase::Open) return "the session is not open";
    // A page that goes away mid-write must cost a failed write, not the process.
    ::signal(SIGPIPE, SIG_IGN);
    s.routes();
    s.server.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
    s.server.set_read_timeout(5, 0);
    s.server.set_write_timeout(5, 0);
    // An idle keep-alive connection holds a thread, and stopping waits for it.
    s.server.set_keep_alive_timeout(1);
    s.server.set_tcp_nodelay(true);
    if (std::string why = s.server.listen_on(s.options.host, s.options.port); !why.empty()) {
        std::string problem = "cannot listen on " + s.options.host + (s.options.port ? ":" + std::to_string(s.options.port) : "") + ": " + why;
        if (why == std::strerror(EADDRINUSE)) problem += " (another program may use the port; choose one with --port)";
        return problem;
    }
    sockaddr_storage bound{};
    if (!s.server.bound(bound)) {
        const std::string why = std::strerror(errno);
        s.server.release();
        return "cannot tell the address listened on: " + why;
    }
    s.loopback = loopback_address(bound);
    s.bound_address = address_text(bound, s.port);
    s.current()->start();
    if (s.watch) s.watch->start();
    s.server_thread = std::thread([&s] { s.server.listen_after_bind(); });
    s.phase = Impl::Phase::Running;
    return {};
}

void ServeSession::stop() {
    Impl& s = *impl_;
    std::lock_guard lock(s.phase_m);
    if (s.phase == Impl::Phase::Stopped) return;
    s.stopping = true;
    if (s.watch) s.watch->stop();
    // A start again under way finishes first; none begins after this.
    { std::lock_guard restart(s.restart_m); }
    if (s.phase == Impl::Phase::Running) {
        s.current()->hub().close_all();  // streams end at once and free their threads
        s.server.halt();
        if (s.server_thread.joinable()) s.server_thread.join();
        s.server.release();
    }
    if (auto e = s.current()) e->stop();
    s.phase = Impl::Phase::Stopped;
}

std::string ServeSession::answer(std::string_view request) {
    Impl& s = *impl_;
    {
        std::lock_guard lock(s.phase_m);
        if (!s.usable()) return {};
        s.routes();
    }
    return s.server.answer(request, s.port);
}

int ServeSession::port() const { return impl_->port; }
std::string ServeSession::address() const {
    return "http://" + host_in_url(impl_->bound_address) + ":" + std::to_string(impl_->port) + "/";
}
bool ServeSession::loopback() const { return impl_->loopback; }
bool ServeSession::quit_requested() const {
    auto e = impl_->current();
    return e && e->quit_requested();
}
std::int64_t ServeSession::frames_run() const {
    auto e = impl_->current();
    return e ? e->frames_run() : 0;
}
std::size_t ServeSession::streams() const { return impl_->opened ? impl_->current()->hub().streams() : 0; }
double ServeSession::game_time() const { return impl_->opened ? impl_->current()->hub().time() : 0; }
std::string ServeSession::watching() const {
    const auto& w = impl_->watch;
    if (!w) return {};
    return std::to_string(w->watched()) + " files by " + (w->mode() == FileWatch::Mode::Inotify ? "inotify" : "polling");
}

int ServeSession::sessions() const {
    std::lock_guard lock(impl_->engine_m);
    return impl_->sessions;
}
std::uint64_t ServeSession::socket_reads() const { return impl_->server.socket_reads(); }
std::string ServeSession::record_error() const {
    std::lock_guard lock(impl_->engine_m);
    if (!impl_->earlier_record_error.empty()) return impl_->earlier_record_error;
    return impl_->engine ? impl_->engine->record_error() : std::string();
}

// Requests.

bool ServeSession::Impl::allowed_host(const httplib::Request& req) const {
    // A page on another site must not reach a loopback server through a name that
    // resolves to it, nor post to it from its own origin.
    const std::string host = req.get_header_value("Host");
    if (loopback) {
        const std::string p = ":" + std::to_string(port);
        if (host != "127.0.0.1" + p && host != "localhost" + p && host != "[::1]" + p && host != host_in_url(bound_address) + p &&
            host != options.host + p)
            return false;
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
            res.set_header("Connection", "close");  // its body, unread, must not pass for the next request
            return httplib::Server::HandlerResponse::Handled;
        }
        if (auto [status, message] = refused_body(req); status != 0) {
            json_error(res, status, message);
            res.set_header("Connection", "close");  // the body, unread, must not pass for the next request
            return httplib::Server::HandlerResponse::Handled;
        }
        // Files are sent in one range when asked; an answer of the API is sent whole (the
        // library would cut the range out of any answer, an error or a 200 among them).
        // The request is the library's own object, handed here read-only.
        if (!req.ranges.empty() && req.path.rfind("/api/", 0) == 0 && req.path.rfind("/api/speech/", 0) != 0)
            const_cast<httplib::Request&>(req).ranges.clear();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // A request that the handler above would refuse from its head is refused before the
    // client is told to send its body.
    server.set_expect_100_continue_handler([this](const httplib::Request& req, httplib::Response& res) {
        int status = 0;
        if (!allowed_host(req)) {
            json_error(res, status = 403, "requests come from the page on this server only");
        } else if (auto [refused, message] = refused_body(req); refused != 0) {
            json_error(res, status = refused, message);
        } else {
            return 100;
        }
        res.set_header("Connection", "close");
        return status;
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

    server.Get("/api/build", [this](const httplib::Request&, httplib::Response& res) { json_ok(res, current()->hub().build_json()); });
    server.Get("/api/scene", [this](const httplib::Request&, httplib::Response& res) { json_ok(res, current()->hub().scene_json()); });
    server.Get("/api/state", [this](const httplib::Request&, httplib::Response& res) { json_ok(res, current()->hub().state_json()); });
    server.Get("/api/timeline.svg", [this](const httplib::Request& req, httplib::Response& res) {
        TimelineView view;
        if (std::string why = picture_view(req, view); !why.empty()) return json_error(res, 400, why);
        res.set_content(current()->hub().timeline_svg(view), "image/svg+xml");
        res.set_header("Cache-Control", "no-store");
    });
    server.Get("/api/events", [this](const httplib::Request& req, httplib::Response& res) { events(req, res); });
    server.Get(R"(/api/speech/([0-9a-f]{16})\.wav)", [this](const httplib::Request& req, httplib::Response& res) { speech_clip(req, res); });
    server.Post("/api/touch", [this](const httplib::Request& req, httplib::Response& res) { touch(req, res); });
    server.Post("/api/ad/close", [this](const httplib::Request& req, httplib::Response& res) { ad_close(req, res); });
    server.Post("/api/start-again", [this](const httplib::Request& req, httplib::Response& res) { start_again(req, res); });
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
    std::string body;
    if ((ext != ".svg" && ext != ".png") || !read_regular_file(file.string(), kStaticFileLimit, body).empty())
        return json_error(res, 404, "not found");
    res.set_content(std::move(body), mime_for(file));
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
    std::string body;
    if (!mime || !read_regular_file(file.string(), kStaticFileLimit, body).empty()) return json_error(res, 404, "not found");
    res.set_content(std::move(body), mime);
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

void busy(httplib::Response& res) {
    json_error(res, 503, "more than " + std::to_string(kMaxQueuedTouches) + " touches wait for the next frame; send it again");
    res.set_header("Retry-After", "1");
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
    const auto session = current();
    if (session->quit_requested()) return json_error(res, 409, "the application has quit; \"Start again\" (POST /api/start-again) starts a new session");
    if (std::string bad = session->hub().check(t); !bad.empty()) return json_error(res, 400, bad);
    if (!session->submit(t)) return busy(res);
    json_ok(res, "{\"accepted\":true}", 202);
}

void ServeSession::Impl::ad_close(const httplib::Request& req, httplib::Response& res) {
    if (!req.body.empty()) {
        if (!json_body(req)) return json_error(res, 415, "the body, when there is one, is application/json");
        auto v = parse_json(req.body);
        if (!v || !v->is_map() || !v->as_map().empty()) return json_error(res, 400, "closing the advertisement takes no members: {}");
    }
    const auto session = current();
    if (!session->hub().ad_on_screen()) return json_error(res, 409, "no advertisement is on screen");
    TouchRequest t;
    t.kind = TouchRequest::Kind::AdClose;
    if (!session->submit(t)) return busy(res);
    json_ok(res, "{\"accepted\":true}", 202);
}

namespace {

// The record file of the n-th session: "session.play", then "session.2.play", ...
std::string numbered_record(const std::string& path, int n) {
    if (n <= 1) return path;
    fs::path p(path);
    const std::string ext = p.extension().string();
    p.replace_extension();
    return p.string() + "." + std::to_string(n) + ext;
}

}  // namespace

std::string ServeSession::Impl::start_again(bool& started) {
    started = false;
    std::lock_guard lock(restart_m);
    if (stopping) return "the server is stopping";
    // Another page started one already, or the application never quit: join it.
    if (!current()->quit_requested()) return {};
    if (std::string why = renew_locked(options.start, {}); !why.empty()) return why;
    started = true;
    return {};
}

std::string ServeSession::Impl::renew(const std::string& start, const std::function<std::string(ServedEngine&)>& prepare) {
    std::lock_guard lock(restart_m);
    if (stopping) return "the server is stopping";
    return renew_locked(start, prepare);
}

std::string ServeSession::Impl::renew_locked(const std::string& start, const std::function<std::string(ServedEngine&)>& prepare) {
    const auto old = current();
    ServeOptions o = options;
    o.start = start;
    int n = 0;
    {
        std::lock_guard e(engine_m);
        n = sessions + 1;
    }
    o.record = o.record.empty() ? o.record : numbered_record(o.record, n);
    // As a new start of the server would: the build list and the scene read again, the
    // settings from their file, the random source seeded again.
    auto next = std::make_shared<ServedEngine>(o);
    if (std::string why = next->open(); !why.empty()) return why;
    const std::string farewell = prepare ? prepare(*next) : std::string();
    old->stop();  // its thread has ended; this writes its record file's last line
    next->start();
    {
        std::lock_guard e(engine_m);
        if (earlier_record_error.empty()) earlier_record_error = old->record_error();
        engine = next;
        sessions = n;
    }
    // A reload: the touches that reached the old session while it held still are the new one's.
    if (prepare)
        for (auto& t : old->take_queued()) next->submit(std::move(t));
    // The pages still on the old session lose their stream and join the new one.
    if (!farewell.empty()) old->hub().say("reload", farewell);
    old->hub().close_all();
    return {};
}

void ServeSession::Impl::start_again(const httplib::Request& req, httplib::Response& res) {
    if (!req.body.empty()) {
        if (!json_body(req)) return json_error(res, 415, "the body, when there is one, is application/json");
        auto v = parse_json(req.body);
        if (!v || !v->is_map() || !v->as_map().empty()) return json_error(res, 400, "starting again takes no members: {}");
    }
    bool started = false;
    if (std::string why = start_again(started); !why.empty()) return json_error(res, 503, "no new session: " + why);
    if (started) return json_ok(res, "{\"started\":true}", 201);
    json_ok(res, "{\"started\":false}");
}

void ServeSession::Impl::events(const httplib::Request& req, httplib::Response& res) {
    // A stream has no end to count bytes from: ranges of it would be cut out of a stream
    // that never stops.
    if (req.has_header("Range")) return json_error(res, 416, "the event stream is read whole, without Range");
    const auto session = current();
    std::shared_ptr<StreamClient> c = session->hub().connect(kMaxStreams);
    if (!c)
        return json_error(res, 503, stopping ? "the server is stopping"
                                             : "too many event streams open (at most " + std::to_string(kMaxStreams) + ")");
    // The stream holds its session: an ended one lives on until its last page leaves.
    const std::shared_ptr<ServedEngine> held = session;
    Hub* h = &held->hub();
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Accel-Buffering", "no");
    res.set_chunked_content_provider(
        "text/event-stream",
        [c, h, held](std::size_t, httplib::DataSink& sink) {
            if (!sink.is_writable()) return false;  // the page went: free the thread now, not after a tick
            {
                std::unique_lock lock(c->m);
                // Wait with a limit: an idle stream writes a tick, and a page that has gone
                // fails that write and frees the thread.
                c->cv.wait_for(lock, kStreamTick, [&] { return !c->pending.empty() || c->closed; });
                if (c->closed) {
                    // What the stream was told before it closed goes out first ("reload").
                    c->writing.swap(c->pending);
                    c->pending.clear();
                    lock.unlock();
                    if (!c->writing.empty()) sink.write(c->writing.data(), c->writing.size());
                    sink.done();
                    return true;
                }
                c->writing.swap(c->pending);
                c->pending.clear();
                // Read with the queue found empty: the clock tells only of frames whose
                // messages are queued, so this tick comes after all of them.
                if (c->writing.empty()) c->writing = h->tick_message();
            }
            // Only this thread touches `writing` between swaps.
            return sink.write(c->writing.data(), c->writing.size());
        },
        [c, h, held](bool) { h->disconnect(c); });
}

void ServeSession::Impl::speech_clip(const httplib::Request& req, httplib::Response& res) {
    const std::string key = req.matches[1];
    std::optional<SpeechLine> line = current()->hub().speech(key);
    if (!line) return json_error(res, 404, "no spoken line with that key in the scenes served");
    SpeechCache::Result r = speech->render(line->text, line->voice);
    if (!r.file) return json_error(res, 503, "the line cannot be spoken: " + r.error);
    std::string body;
    if (std::string why = SpeechCache::read(*r.file, body); !why.empty()) return json_error(res, 503, "the line cannot be spoken: " + why);
    res.set_content(std::move(body), "audio/wav");
    res.set_header("Cache-Control", "max-age=86400");
}

// The command.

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
        // The watch's lines come from its thread while this one prints.
        std::mutex log_m;
        ServeOptions o = options;
        if (!o.log) o.log = [&err, &log_m](const std::string& line) {
            std::lock_guard lock(log_m);
            err << line << std::endl;
        };
        ServeSession session(o);
        std::string problem = session.open();
        if (problem.empty()) {
            problem = session.start();
            if (problem.empty() && !session.loopback())
                err << "toysim serve: warning: listening on " << options.host
                    << " makes the simulator reachable from other machines, and nothing checks who they are\n";
        }
        // The record file's first write error, told once: the recording is then incomplete.
        std::string unrecorded;
        auto tell_record_error = [&] {
            if (!unrecorded.empty()) return;
            unrecorded = session.record_error();
            if (!unrecorded.empty()) err << "toysim serve: " << unrecorded << "; the recording is incomplete\n";
        };
        if (!problem.empty()) {
            err << "toysim serve: " << problem << '\n';
            code = 1;
        } else {
            out << "toysim serve: open " << session.address() << " (Ctrl-C stops)" << std::endl;
            if (const std::string w = session.watching(); !w.empty())
                out << "toysim serve: watching " << w << " in " << options.scenes << ": a save is checked, and reloads the scene that plays" << std::endl;
            bool told_quit = false;
            for (;; tell_record_error()) {
                const timespec wait{0, 200'000'000};
                const int sig = sigtimedwait(&stop_signals, nullptr, &wait);
                if (sig == SIGINT || sig == SIGTERM) {
                    out << "toysim serve: stopping" << std::endl;
                    break;
                }
                if (!session.quit_requested()) {
                    told_quit = false;
                } else if (options.exit_on_quit) {
                    out << "toysim serve: the application quit" << std::endl;
                    break;
                } else if (!told_quit) {
                    out << "toysim serve: the application quit; \"Start again\" on the page starts a new session" << std::endl;
                    told_quit = true;
                }
            }
            session.stop();
            tell_record_error();
            if (!unrecorded.empty()) code = 1;
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return code;
}

}  // namespace ts::app
