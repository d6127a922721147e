#pragma once
// A loopback TCP connection that sends exactly the bytes it is given: for requests that
// no well-behaved client library would send (broken heads, bodies that never end,
// connections closed half-way) and for event streams read at a chosen pace.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace ts::testing {

class RawConnection {
public:
    explicit RawConnection(int port);  // 127.0.0.1:port
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return fd_ >= 0; }
    // False once the peer has closed or refused the bytes (the rest is not sent).
    bool send(std::string_view bytes);
    void half_close();  // no more bytes from this side; the peer may still answer
    void close();
    // Appends what arrives to `into` until the peer closes, `limit` bytes have come in
    // all, `until` holds for what came, or `wait` passes. False when the peer closed.
    template <class Until>
    bool receive(std::string& into, std::chrono::milliseconds wait, std::size_t limit, Until until) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (into.size() < limit && !until(into)) {
            const int r = receive_some(into, limit - into.size(), deadline);
            if (r == 0) return false;
            if (r < 0) break;
        }
        return true;
    }
    // The response's head and as much of its body as its Content-Length says (or all
    // until the peer closes when it gives none), within `wait`.
    std::string response(std::chrono::milliseconds wait = std::chrono::seconds(10));

private:
    // >0 bytes read, 0 the peer closed, -1 timed out or failed.
    int receive_some(std::string& into, std::size_t most, std::chrono::steady_clock::time_point deadline);
    int fd_ = -1;
};

// The status of the first response in `bytes` ("HTTP/1.1 404 ..."), or 0 when there is none.
int status_of(std::string_view bytes);

// A complete request with the Host header this server accepts.
std::string request(std::string_view method, std::string_view target, int port, std::string_view headers = {},
                    std::string_view body = {});

// This process's resident memory in KiB (Linux).
long resident_kib();

}  // namespace ts::testing
