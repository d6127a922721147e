/*
 * Reports which of a set of files under one root folder have really changed, once their writes
 * have settled. open() must come first, since it makes the root canonical and chooses between
 * inotify and polling; watch() then sets the files. Events and polled status differences only mark
 * names as pending, and changes() compares content hashes after a quiet period to decide what to
 * report. wait() sleeps until one of these steps may have work, and interrupt() ends that sleep
 * early.
 */
#include "app/file_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace ts::app {

namespace fs = std::filesystem;

namespace {

// IN_ONLYDIR is a condition rather than an event: adding the watch fails if the path is no longer
// a folder. The move events matter because many editors save by renaming a new file over the old
// one.
constexpr std::uint32_t kEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB |
                                  IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// The slash test keeps neighbours out: with the root /a/scenes, /a/scenes/x is inside but
// /a/scenes2/x is not. The root itself does not count as inside.
bool inside(const std::string& root, const fs::path& p) {
    const std::string s = p.string();
    return s.size() > root.size() && s.compare(0, root.size(), root) == 0 && s[root.size()] == '/';
}

// "maps/one.json" gives "maps", and "one.json" gives the empty string, which stands for the root.
std::string folder_of(const std::string& rel) {
    const std::size_t slash = rel.rfind('/');
    return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}

// Passing the previous result as h continues the hash, so a file read in pieces hashes the same as
// if it were read whole.
std::uint64_t fnv1a(const char* data, std::size_t n, std::uint64_t h) {
    for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(data[i])) * 0x100000001b3ull;
    return h;
}

}  // namespace

FileWatch::FileWatch(std::string root) : root_(std::move(root)) {}

FileWatch::~FileWatch() {
    if (inotify_ >= 0) ::close(inotify_);
    if (wake_ >= 0) ::close(wake_);
}

// Returns an empty string on success. A failure of inotify is not an error: the watch falls back
// to polling and the reason goes into fallback when the caller gave one.
std::string FileWatch::open(bool polling, std::string* fallback) {
    std::error_code ec;
    const fs::path canonical = fs::canonical(root_, ec);
    if (ec || !fs::is_directory(canonical, ec)) return "no folder at " + root_;
    root_ = canonical.string();
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) return std::string("cannot watch: ") + std::strerror(errno);
    mode_ = Mode::Polling;
    if (!polling) {
        inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (inotify_ >= 0) mode_ = Mode::Inotify;
        else if (fallback) *fallback = std::string("inotify: ") + std::strerror(errno);
    }
    return {};
}

std::string FileWatch::refused(const std::string& rel) const {
    // A NUL byte is refused because the system calls take C strings and would see a shorter path
    // than the one checked here.
    bool plain = !rel.empty() && rel.front() != '/' && rel.find('\0') == std::string::npos && rel.find('\\') == std::string::npos;
    // Running up to and including pos == size() makes a trailing slash show up as an empty step:
    // "a/" is refused just as "a//b" is.
    for (std::size_t pos = 0; plain && pos <= rel.size();) {
        const std::size_t slash = std::min(rel.find('/', pos), rel.size());
        const std::string_view step(rel.data() + pos, slash - pos);
        plain = !step.empty() && step != "." && step != "..";
        pos = slash + 1;
    }
    if (!plain) return rel + ": not watched: it is not a plain path inside the folder";
    // What exists of the path is followed through its links; the rest has no ".." to climb.
    std::error_code ec;
    if (!inside(root_, fs::weakly_canonical(fs::path(root_) / rel, ec)) || ec)
        return rel + ": not watched: it leads out of " + root_ + " through a link";
    return {};
}

// A path that cannot be examined gives the default Status, so a file that vanishes differs from
// its earlier status. Device and inode are kept because a file replaced by a rename may have the
// same size and time.
FileWatch::Status FileWatch::status_of(const std::string& rel) const {
    Status s;
    struct stat st{};
    if (::stat((root_ + "/" + rel).c_str(), &st) != 0) return s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = static_cast<std::uint64_t>(st.st_size);
    s.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.ctime_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

// Returns whether the path leads to a regular file that could be read through, and puts the hash
// of its content in hash.
bool FileWatch::content_of(const std::string& rel, std::uint64_t& hash) const {
    hash = 0;
    std::error_code ec;
    // Opened by its real path, checked to lie inside the root, and never through a link.
    const fs::path real = fs::canonical(fs::path(root_) / rel, ec);
    if (ec || !inside(root_, real)) return false;
    // O_NONBLOCK keeps the open from hanging if a FIFO lies at this path; the check on the open
    // descriptor then turns away whatever is not a regular file.
    const int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st{};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    std::uint64_t h = 0xcbf29ce484222325ull;
    // Past the limit, size and modification time stand in for the content, so merely touching such
    // a file counts as a change.
    if (ok && static_cast<std::uintmax_t>(st.st_size) > kMaxHashedBytes) {
        const std::int64_t stamp[2] = {static_cast<std::int64_t>(st.st_size), st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec};
        h = fnv1a(reinterpret_cast<const char*>(stamp), sizeof stamp, h);
    } else if (ok) {
        char buf[1 << 16];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ok = false;
            if (n <= 0) break;
            h = fnv1a(buf, static_cast<std::size_t>(n), h);
        }
    }
    ::close(fd);
    hash = h;
    return ok;
}

// Replaces the whole set of watched files and returns one line for each that was refused.
// Duplicates are skipped silently.
std::vector<std::string> FileWatch::watch(const std::vector<std::string>& files) {
    std::vector<std::string> lines;
    std::map<std::string, File> next;
    for (const auto& rel : files) {
        if (next.count(rel)) continue;
        if (next.size() >= kMaxFiles) {
            lines.push_back(rel + ": not watched: more than " + std::to_string(kMaxFiles) + " files are watched");
            continue;
        }
        if (std::string why = refused(rel); !why.empty()) {
            lines.push_back(std::move(why));
            continue;
        }
        if (auto it = files_.find(rel); it != files_.end()) {
            // A file watched before keeps its old hash, so a change not yet reported is still
            // noticed by changes().
            next.emplace(rel, it->second);
            continue;
        }
        File f;
        f.dir = folder_of(rel);
        // Status before content: a write between the two makes the next poll look again. In the
        // other order the new status could be stored beside the old hash, and polling would miss
        // the write.
        f.status = status_of(rel);
        f.exists = content_of(rel, f.hash);
        next.emplace(rel, std::move(f));
    }
    files_ = std::move(next);
    for (auto it = pending_.begin(); it != pending_.end();) it = files_.count(*it) ? std::next(it) : pending_.erase(it);
    watch_folders();
    return lines;
}

// Brings the inotify watches in line with the folders of the present files, leaving those still
// needed untouched. Folders are watched rather than files, since a watch on a file would stay with
// the old inode when a save replaces it.
void FileWatch::watch_folders() {
    if (mode_ != Mode::Inotify) return;
    std::set<std::string> wanted;
    for (const auto& [rel, f] : files_) wanted.insert(f.dir);
    for (auto it = folders_.begin(); it != folders_.end();) {
        if (wanted.count(it->second)) {
            // What remains in wanted after this loop are the folders that still need a watch.
            wanted.erase(it->second);
            ++it;
        } else {
            ::inotify_rm_watch(inotify_, it->first);
            it = folders_.erase(it);
        }
    }
    std::set<std::string> unwatched;
    for (const auto& dir : wanted) {
        std::error_code ec;
        const fs::path real = fs::canonical(dir.empty() ? fs::path(root_) : fs::path(root_) / dir, ec);
        const bool ok = !ec && (dir.empty() ? real.string() == root_ : inside(root_, real));
        const int wd = ok ? ::inotify_add_watch(inotify_, real.c_str(), kEvents) : -1;
        // A folder that is not there yet, or past the system's limit of watches: its files are polled.
        if (wd < 0 || folders_.count(wd)) unwatched.insert(dir);
        else folders_.emplace(wd, dir);
    }
    for (auto& [rel, f] : files_) f.polled = unwatched.count(f.dir) > 0;
}

// Every mark restarts the quiet period for all pending files, not just for this one.
void FileWatch::touched(const std::string& rel, Clock::time_point now) {
    pending_.insert(rel);
    last_event_ = now;
}

void FileWatch::read_events(Clock::time_point now) {
    if (inotify_ < 0) return;
    alignas(inotify_event) char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(inotify_, buf, sizeof buf);
        // The descriptor does not block, so an empty queue ends the loop with an error result.
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            // Events were lost and nothing tells which, so every file is marked; the hashes later
            // sort out those that did not change.
            if (e->mask & IN_Q_OVERFLOW) {
                for (const auto& [rel, f] : files_) touched(rel, now);
                continue;
            }
            auto folder = folders_.find(e->wd);
            // Events may still be queued for a watch that has since been removed.
            if (folder == folders_.end()) continue;
            const std::string dir = folder->second;
            if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                // The folder itself went or moved: its files are looked at again, and it is watched anew.
                for (const auto& [rel, f] : files_)
                    if (f.dir == dir) touched(rel, now);
                // IN_IGNORED says that the kernel has already dropped the watch, so the entry is
                // erased without a call to remove it.
                if (e->mask & IN_IGNORED) folders_.erase(folder);
                refolder_ = true;
                continue;
            }
            if (e->len == 0) continue;
            const std::string name(e->name);
            const std::string rel = dir.empty() ? name : dir + "/" + name;
            // Other names in the folder, such as an editor's temporary files, are passed over
            // here.
            if (files_.count(rel)) touched(rel, now);
        }
    }
}

void FileWatch::poll(Clock::time_point now) {
    if (now < next_poll_) return;
    next_poll_ = now + kPollEvery;
    for (auto& [rel, f] : files_) {
        if (mode_ == Mode::Inotify && !f.polled) continue;
        const Status s = status_of(rel);
        if (s == f.status) continue;
        // Stored at once, so that one change marks the file once. Otherwise each poll would mark
        // it again and keep putting off the end of the quiet period.
        f.status = s;
        touched(rel, now);
    }
}

std::vector<std::string> FileWatch::changes(Clock::time_point now) {
    read_events(now);
    poll(now);
    // A save made of several writes is held back until kQuiet has passed without a new mark, and
    // is then reported once.
    if (pending_.empty() || now - last_event_ < kQuiet) return {};
    std::vector<std::string> out;
    for (const auto& rel : pending_) {
        auto it = files_.find(rel);
        if (it == files_.end()) continue;
        File& f = it->second;
        f.status = status_of(rel);
        std::uint64_t hash = 0;
        const bool exists = content_of(rel, hash);
        // A file rewritten with the same content is not reported, while one that appeared or
        // vanished is.
        if (exists != f.exists || hash != f.hash) out.push_back(rel);
        f.exists = exists;
        f.hash = hash;
    }
    pending_.clear();
    const bool polled = std::any_of(files_.begin(), files_.end(), [](const auto& kv) { return kv.second.polled; });
    // A folder that could not be watched may be there by now, so the watches are tried again after
    // a settled change.
    if (refolder_ || polled) {
        refolder_ = false;
        watch_folders();
    }
    return out;
}

// Sleeps until the limit, the end of the quiet period or the next poll, whichever comes first,
// unless an event or interrupt() comes sooner.
void FileWatch::wait(std::chrono::milliseconds limit) {
    const auto now = Clock::now();
    auto until = now + limit;
    if (!pending_.empty()) until = std::min(until, last_event_ + kQuiet);
    const bool polls = mode_ == Mode::Polling ||
                       std::any_of(files_.begin(), files_.end(), [](const auto& kv) { return kv.second.polled; });
    if (polls) until = std::min(until, next_poll_);
    // Rounded up: with 0.4 ms left, rounding down would give a timeout of 0 and the caller would
    // spin until the moment came.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(until - now, Clock::duration::zero())).count();
    pollfd fds[2] = {{wake_, POLLIN, 0}, {inotify_, POLLIN, 0}};
    const nfds_t n = inotify_ >= 0 ? 2 : 1;
    int r;
    do r = ::poll(fds, n, static_cast<int>(ms));
    while (r < 0 && errno == EINTR);
    // Reading resets the counter, without which the next wait would return at once. Events from
    // inotify are left for read_events().
    if (r > 0 && (fds[0].revents & POLLIN)) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = ::read(wake_, &count, sizeof count);
    }
}

// The counter keeps its value until it is read, so an interrupt sent before wait() begins still
// ends it. Several in a row are cleared by one read.
void FileWatch::interrupt() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t put = ::write(wake_, &one, sizeof one);
}

}  // namespace ts::app
