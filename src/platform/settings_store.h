#pragma once
// Persistent integers and texts under text keys, kept in a JSON file. A store reads the
// file once, at load; every change is written at once, and only the keys this store
// changed are written: under an advisory lock (FILE.lock beside it, there only while a
// write holds it) the file is read again, those keys are set on what it holds, and the
// result replaces it atomically (a temporary file of its own in the same folder, synced,
// renamed over it, the folder synced), so two processes sharing the file lose none of
// each other's keys and a crash or a reader at any moment sees the old file or the new
// one, whole. The lock is never waited for: while another process holds it (a stopped
// one holds it for ever) changes are kept and written by a later write_pending(), and
// on_warning is told once. A missing file gives defaults; a corrupt one gives defaults
// and a warning, and is replaced on the next write.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace ts {

class Engine;

class SettingsStore {
public:
    // In memory only (tests, and engines with no settings file).
    SettingsStore() = default;
    explicit SettingsStore(std::string path);
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;
    ~SettingsStore();

    // Reads the file; returns a warning text when it was present but unusable.
    std::optional<std::string> load();

    std::int64_t get_int(std::string_view key, std::int64_t fallback = 0) const;
    std::string get_string(std::string_view key, std::string fallback = {}) const;
    bool has_key(std::string_view key) const;
    // Return false (and leave an error text) when the file could not be written; true
    // when it was, or when the change waits for the lock (pending()).
    bool set_int(std::string_view key, std::int64_t value);
    bool set_string(std::string_view key, std::string value);
    // Changes that wait for another process to free the lock; write_pending() tries again,
    // without waiting either (the engine does at the end of each frame).
    bool pending() const { return pending_; }
    bool write_pending();

    const std::string& path() const { return path_; }
    // Told of every write (the engine records it on the trace).
    std::function<void(std::string_view key, const std::string& value)> on_set;
    // Told when a change has to wait for the lock: once, until a write goes through.
    std::function<void(const std::string& warning)> on_warning;
    const std::string& last_error() const { return last_error_; }

private:
    using Stored = std::variant<std::int64_t, std::string>;
    bool save();

    std::string path_;
    std::map<std::string, Stored, std::less<>> values_;
    std::set<std::string, std::less<>> changed_;  // keys set since load(): what save() writes
    std::string last_error_;
    bool pending_ = false;
    bool told_busy_ = false;
};

}  // namespace ts
