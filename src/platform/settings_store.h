#pragma once
// Persistent integers and texts under text keys, kept in a JSON file. Every change is
// written at once and atomically (temporary file, flush, rename), so a crash leaves
// either the old file or the new one. A missing file gives defaults; a corrupt one gives
// defaults and a warning, and is replaced on the next write.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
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

    // Reads the file; returns a warning text when it was present but unusable.
    std::optional<std::string> load();

    std::int64_t get_int(std::string_view key, std::int64_t fallback = 0) const;
    std::string get_string(std::string_view key, std::string fallback = {}) const;
    bool has_key(std::string_view key) const;
    // Return false (and leave an error text) when the file could not be written.
    bool set_int(std::string_view key, std::int64_t value);
    bool set_string(std::string_view key, std::string value);

    const std::string& path() const { return path_; }
    // Told of every write (the engine records it on the trace).
    std::function<void(std::string_view key, const std::string& value)> on_set;
    const std::string& last_error() const { return last_error_; }

private:
    bool save();

    std::string path_;
    std::map<std::string, std::variant<std::int64_t, std::string>, std::less<>> values_;
    std::string last_error_;
};

}  // namespace ts
