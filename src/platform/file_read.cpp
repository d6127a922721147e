#include "platform/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <istream>

namespace ts {

namespace {

std::string size_text(std::size_t bytes) {
    if (bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

std::string too_large(const FileLimit& limit) { return "larger than " + size_text(limit.bytes) + ", the limit for " + limit.what; }

// What a file that is not a regular one is, for the message.
std::string not_regular(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder, not a file";
    if (S_ISFIFO(mode)) return "a pipe, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a regular file";
    if (S_ISSOCK(mode)) return "a socket, not a regular file";
    return "not a regular file";
}

}  // namespace

std::string read_regular_file(const std::string& path, const FileLimit& limit, std::string& text) {
    // The type is known before the open, which a device or a pipe could act on or hold up;
    // the open itself does not block, and what was opened is checked again.
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return std::string("cannot be read: ") + std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return not_regular(st.st_mode);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::string("cannot be read: ") + std::strerror(errno);
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } close{fd};
    if (::fstat(fd, &st) != 0) return std::string("cannot be read: ") + std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return not_regular(st.st_mode);
    if (static_cast<unsigned long long>(st.st_size) > limit.bytes) return too_large(limit);

    // At the size the file has, read at once; one byte more tells a file that grew
    // past the limit meanwhile.
    std::string out(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == out.size()) {
            if (out.size() > limit.bytes) return too_large(limit);
            out.resize(std::min(limit.bytes + 1, out.size() * 2));
        }
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::string("cannot be read: ") + std::strerror(errno);
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > limit.bytes) return too_large(limit);
    out.resize(got);
    text = std::move(out);
    return {};
}

std::string read_limited(std::istream& in, const FileLimit& limit, std::string& text) {
    std::string out;
    char block[16384];
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        out.append(block, static_cast<std::size_t>(in.gcount()));
        if (out.size() > limit.bytes) return too_large(limit);
    }
    if (in.bad()) return "cannot be read";
    text = std::move(out);
    return {};
}

}  // namespace ts
