/*
 * Talks to a server on the loopback interface over a plain blocking socket, so that a test
 * controls each byte sent. The descriptor is the connection's whole state: -1 means not connected,
 * and sending and receiving then do nothing. Reads go through receive_some, which waits with poll
 * up to a deadline; receive repeats it, and response uses receive with a test for a complete
 * message. The free functions build a request, read a status and measure this process's memory.
 */
#include "raw_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace ts::testing {

RawConnection::RawConnection(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Without TCP_NODELAY the kernel may hold back small writes to join them, which would blur the
    // pace and the pieces a test chose.
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) close();
}

RawConnection::~RawConnection() { close(); }

void RawConnection::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool RawConnection::send(std::string_view bytes) {
    while (fd_ >= 0 && !bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error result; otherwise SIGPIPE
        // would end the whole test process. A partial write is normal, so the loop drops what was
        // taken and sends the rest.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return fd_ >= 0;
}

void RawConnection::half_close() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

int RawConnection::receive_some(std::string& into, std::size_t most, std::chrono::steady_clock::time_point deadline) {
    if (fd_ < 0) return 0;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return -1;
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready <= 0) return -1;
    char buf[16384];
    // Reading no more than `most` keeps the caller's total within its limit.
    const ssize_t n = ::recv(fd_, buf, std::min(most, sizeof buf), 0);
    if (n < 0 && errno == EINTR) return -1;
    if (n <= 0) return 0;  // closed, or reset
    into.append(buf, static_cast<std::size_t>(n));
    return static_cast<int>(n);
}

std::string RawConnection::response(std::chrono::milliseconds wait) {
    std::string got;
    const auto complete = [](const std::string& s) {
        const std::size_t head = s.find("\r\n\r\n");
        if (head == std::string::npos) return false;
        std::string lower = s.substr(0, head);
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        const std::size_t cl = lower.find("\r\ncontent-length:");
        if (cl == std::string::npos) return false;
        // The 17 skips "\r\ncontent-length:" and the 4 the blank line's "\r\n\r\n". With the head
        // ending at 40 and a length of 5, the response is complete at 49 bytes.
        return s.size() >= head + 4 + std::strtoull(lower.c_str() + cl + 17, nullptr, 10);
    };
    receive(got, wait, 1u << 24, complete);
    return got;
}

int status_of(std::string_view bytes) {
    // Twelve bytes is the length of "HTTP/1.1 404", the shortest text with a full status in it.
    if (bytes.size() < 12 || bytes.substr(0, 5) != "HTTP/") return 0;
    const std::size_t sp = bytes.find(' ');
    if (sp == std::string_view::npos || sp + 4 > bytes.size()) return 0;
    return std::atoi(std::string(bytes.substr(sp + 1, 3)).c_str());
}

std::string request(std::string_view method, std::string_view target, int port, std::string_view headers, std::string_view body) {
    std::string r;
    r.append(method).append(" ").append(target).append(" HTTP/1.1\r\nHost: 127.0.0.1:").append(std::to_string(port)).append("\r\n");
    // The caller ends each header with "\r\n"; nothing is added between them and the next line.
    r.append(headers);
    // A POST states its length even when the body is empty, as "Content-Length: 0".
    if (!body.empty() || method == "POST") r.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n");
    r.append("\r\n").append(body);
    return r;
}

long resident_kib() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

}  // namespace ts::testing
