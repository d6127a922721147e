#include "platform/settings_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/file_read.h"

namespace ts {

namespace {

// A file descriptor closed when it goes out of scope.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

// What is at the settings path: nothing (a first launch), the file's text, or a thing
// that is not to be read or written over (a device, a pipe, a file over the limit).
enum class Found { Nothing, Text, Refused };
Found read_settings(const std::string& path, std::string& text, std::string& why) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return Found::Nothing;
    why = read_regular_file(path, kSettingsFileLimit, text);
    return why.empty() ? Found::Text : Found::Refused;
}

enum class Lock { Taken, Busy, Failed };
// Locks the file at `path` (made when missing) without waiting. The holder before may
// have removed the file after this one opened it: a lock on a file no longer at the path
// guards nothing, so the path is checked to be the file locked, and opened again if not.
Lock take_lock(const std::string& path, int& out) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        Fd f(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
        if (f.fd < 0) return Lock::Failed;
        struct stat held{}, now{};
        if (::fstat(f.fd, &held) != 0 || !S_ISREG(held.st_mode)) return Lock::Failed;
        int rc;
        while ((rc = ::flock(f.fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (rc != 0) return errno == EWOULDBLOCK ? Lock::Busy : Lock::Failed;
        if (::stat(path.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino) {
            out = f.release();
            return Lock::Taken;
        }
    }
    return Lock::Busy;
}

bool write_all(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

SettingsStore::SettingsStore(std::string path) : path_(std::move(path)) {}

std::optional<std::string> SettingsStore::load() {
    values_.clear();
    changed_.clear();
    if (path_.empty()) return std::nullopt;
    std::string text, why;
    const Found found = read_settings(path_, text, why);
    if (found == Found::Nothing) return std::nullopt;  // first launch
    if (found == Found::Refused) return "settings file " + path_ + ": " + why + "; using defaults, and changes are not saved";
    auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return "settings file " + path_ + " is corrupt; using defaults";
    for (auto& [k, v] : doc.items()) {
        if (v.is_number_integer()) values_[k] = v.get<std::int64_t>();
        else if (v.is_string()) values_[k] = v.get<std::string>();
        // Other values are not ours; a write keeps them as they are.
    }
    return std::nullopt;
}

std::int64_t SettingsStore::get_int(std::string_view key, std::int64_t fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (auto* i = std::get_if<std::int64_t>(&it->second)) return *i;
    return fallback;
}

std::string SettingsStore::get_string(std::string_view key, std::string fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (auto* s = std::get_if<std::string>(&it->second)) return *s;
    return fallback;
}

bool SettingsStore::has_key(std::string_view key) const { return values_.find(key) != values_.end(); }

bool SettingsStore::set_int(std::string_view key, std::int64_t value) {
    values_[std::string(key)] = value;
    changed_.emplace(key);
    if (on_set) on_set(key, std::to_string(value));
    return save();
}

bool SettingsStore::set_string(std::string_view key, std::string value) {
    values_[std::string(key)] = value;
    changed_.emplace(key);
    if (on_set) on_set(key, value);
    return save();
}

bool SettingsStore::save() {
    if (path_.empty()) return true;
    auto fail = [this](const std::string& what) {
        last_error_ = what + ": " + std::strerror(errno);
        return false;
    };
    // Held until this save is on disk, so that another process's read-merge-write never
    // runs at the same time; never waited for: while another holds it the change waits
    // for a later write (write_pending), and the engine goes on.
    const std::string lock_path = path_ + ".lock";
    const std::string cannot_lock = "cannot write " + path_ + " (its lock file " + lock_path + ")";
    Fd lock(-1);
    switch (take_lock(lock_path, lock.fd)) {
        case Lock::Taken: break;
        case Lock::Busy:
            pending_ = true;
            if (!told_busy_ && on_warning)
                on_warning("settings file " + path_ + " is being written by another process (its lock file " + lock_path +
                           " is held); the change is written once it is free");
            told_busy_ = true;
            return true;
        case Lock::Failed: return fail(cannot_lock);
    }
    // The lock file goes with the write, removed while it is held: it litters no folder,
    // and whoever locked the removed file sees that it is gone (take_lock) and tries again.
    struct Unlink {
        const std::string& path;
        ~Unlink() { ::unlink(path.c_str()); }
    } unlink_lock{lock_path};

    // What is there now, which another process may have written since this one loaded;
    // when it is missing or corrupt, this store's values are all there is.
    nlohmann::json doc;
    std::string text, why;
    const Found found = read_settings(path_, text, why);
    if (found == Found::Refused) {
        last_error_ = "cannot write " + path_ + ": " + why;
        return false;
    }
    bool merge = found == Found::Text;
    if (merge) {
        doc = nlohmann::json::parse(text, nullptr, false);
        merge = !doc.is_discarded() && doc.is_object();
    }
    if (!merge) doc = nlohmann::json::object();
    auto put = [&](const std::string& k, const Stored& v) {
        if (auto* i = std::get_if<std::int64_t>(&v)) doc[k] = *i;
        else doc[k] = std::get<std::string>(v);
    };
    if (merge) {
        for (const auto& k : changed_) put(k, values_.find(k)->second);
    } else {
        for (const auto& [k, v] : values_) put(k, v);
    }
    // A text that is not UTF-8 is written with U+FFFD in its place, never thrown about:
    // a write also runs at the end of a frame and when the store closes.
    text = doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

    // A temporary file of this save's own, created here: O_EXCL never opens a file (or
    // follows a link) that is already there.
    std::random_device random;
    std::string tmp;
    Fd out(-1);
    for (int attempt = 0; attempt < 64 && out.fd < 0; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(random()));
        tmp = path_ + suffix;
        out.fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (out.fd < 0 && errno != EEXIST) break;
    }
    if (out.fd < 0) return fail("cannot write a temporary file beside " + path_);
    struct stat old{};
    if (::stat(path_.c_str(), &old) == 0) (void)::fchmod(out.fd, old.st_mode & 07777);  // the file keeps its permissions
    if (!write_all(out.fd, text) || ::fsync(out.fd) != 0) {
        fail("cannot write " + tmp);
        ::unlink(tmp.c_str());
        return false;
    }
    if (::close(out.release()) != 0) {
        fail("cannot flush " + tmp);
        ::unlink(tmp.c_str());
        return false;
    }
    if (::rename(tmp.c_str(), path_.c_str()) != 0) {
        fail("cannot replace " + path_);
        ::unlink(tmp.c_str());
        return false;
    }
    // The rename itself survives a crash once the folder is on disk.
    const std::filesystem::path parent = std::filesystem::path(path_).parent_path();
    Fd dir(::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // EINVAL: a file system that has no sync for folders.
    if (dir.fd < 0 || (::fsync(dir.fd) != 0 && errno != EINVAL)) return fail("cannot sync the folder of " + path_);
    changed_.clear();
    last_error_.clear();
    pending_ = told_busy_ = false;
    return true;
}

bool SettingsStore::write_pending() {
    if (!pending_) return true;
    pending_ = false;
    return save();
}

SettingsStore::~SettingsStore() {
    // One last try for a change that waited on the lock; none is waited for here either.
    if (pending_) (void)save();
}

}  // namespace ts
