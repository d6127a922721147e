#pragma once
// Files watched for saves (`toysim serve --watch`): by inotify where the kernel offers it,
// else by polling their status. An editor's save is a burst of events (a temporary file
// renamed over the file, or the file truncated and then written, or the old one moved
// aside first): the burst is one change once kQuiet passes without another event, and a
// file whose bytes are what they were at its last report is no change at all.
//
// Only files inside the root folder are watched and read: a path that is absolute, has an
// empty, "." or ".." step, or leads out of the folder through a link is refused.
#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ts::app {

class FileWatch {
public:
    enum class Mode { Inotify, Polling };
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kQuiet{40};
    static constexpr std::chrono::milliseconds kPollEvery{50};
    // Files watched at most; past them the rest are refused.
    static constexpr std::size_t kMaxFiles = 4096;
    // A larger file is compared by its status alone, not its bytes.
    static constexpr std::uintmax_t kMaxHashedBytes = 64u << 20;

    explicit FileWatch(std::string root);
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // "" or why the root cannot be watched. Inotify unless `polling`, or unless the kernel
    // refuses it: then polling, and `fallback` says why.
    std::string open(bool polling, std::string* fallback = nullptr);
    Mode mode() const { return mode_; }
    const std::string& root() const { return root_; }

    // The files to watch from now on, relative to the root, in place of the last set (a
    // file watched before keeps what it was compared with). A line for each one refused.
    std::vector<std::string> watch(const std::vector<std::string>& files);
    std::size_t watched() const { return files_.size(); }
    // Why a file (relative to the root) would not be watched, or "" (needs open()).
    std::string refused(const std::string& rel) const;

    // Blocks until an event may have come, a burst may be over or a poll is due, or for
    // `limit` at most; interrupt() ends it at once.
    void wait(std::chrono::milliseconds limit);
    void interrupt();
    // Without blocking: the files that changed, sorted, once the burst is over; else none.
    std::vector<std::string> changes(Clock::time_point now);

private:
    struct Status {
        bool exists = false;
        std::uint64_t dev = 0, ino = 0, size = 0;
        std::int64_t mtime_ns = 0, ctime_ns = 0;
        bool operator==(const Status&) const = default;
    };
    struct File {
        std::string dir;       // its folder, relative to the root ("" for the root)
        bool polled = false;   // its folder has no inotify watch: its status is polled
        Status status;
        bool exists = false;
        std::uint64_t hash = 0;
    };

    Status status_of(const std::string& rel) const;
    // Reads the file's bytes, when it is a regular file inside the root: false otherwise.
    bool content_of(const std::string& rel, std::uint64_t& hash) const;
    void watch_folders();
    void read_events(Clock::time_point now);
    void poll(Clock::time_point now);
    void touched(const std::string& rel, Clock::time_point now);

    std::string root_;  // canonical
    Mode mode_ = Mode::Polling;
    int inotify_ = -1;
    int wake_ = -1;  // an eventfd that interrupt() writes
    std::map<std::string, File> files_;
    std::map<int, std::string> folders_;  // inotify watch -> folder, relative to the root
    bool refolder_ = false;               // a watched folder went: watch them again
    std::set<std::string> pending_;
    Clock::time_point last_event_{};
    Clock::time_point next_poll_{};
};

}  // namespace ts::app
