#include "platform/settings_store.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace ts {

SettingsStore::SettingsStore(std::string path) : path_(std::move(path)) {}

std::optional<std::string> SettingsStore::load() {
    values_.clear();
    if (path_.empty()) return std::nullopt;
    std::ifstream in(path_, std::ios::binary);
    if (!in) return std::nullopt;  // first launch
    std::stringstream buf;
    buf << in.rdbuf();
    auto doc = nlohmann::json::parse(buf.str(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return "settings file " + path_ + " is corrupt; using defaults";
    for (auto& [k, v] : doc.items()) {
        if (v.is_number_integer()) values_[k] = v.get<std::int64_t>();
        else if (v.is_string()) values_[k] = v.get<std::string>();
        // Other values are not ours; they are dropped on the next write.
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
    if (on_set) on_set(key, std::to_string(value));
    return save();
}

bool SettingsStore::set_string(std::string_view key, std::string value) {
    values_[std::string(key)] = value;
    if (on_set) on_set(key, value);
    return save();
}

bool SettingsStore::save() {
    if (path_.empty()) return true;
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& [k, v] : values_) {
        if (auto* i = std::get_if<std::int64_t>(&v)) doc[k] = *i;
        else doc[k] = std::get<std::string>(v);
    }
    const std::string text = doc.dump(2) + "\n";
    const std::string tmp = path_ + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        last_error_ = "cannot write " + tmp + ": " + std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            last_error_ = "cannot write " + tmp + ": " + std::strerror(errno);
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    const bool synced = ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!synced || !closed) {
        last_error_ = "cannot flush " + tmp + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    if (std::rename(tmp.c_str(), path_.c_str()) != 0) {
        last_error_ = "cannot replace " + path_ + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    last_error_.clear();
    return true;
}

}  // namespace ts
