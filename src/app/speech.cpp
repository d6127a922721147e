#include "app/speech.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

extern char** environ;

namespace ts::app {

namespace fs = std::filesystem;

namespace {
constexpr auto kRenderLimit = std::chrono::seconds(20);
}

SpeechCache::SpeechCache(std::string dir, std::string program) : dir_(std::move(dir)), program_(std::move(program)) {}

std::string SpeechCache::key(const std::string& text, const std::string& voice) {
    // FNV-1a over voice, a separator that neither contains, and text: stable across builds.
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](unsigned char c) {
        h ^= c;
        h *= 1099511628211ull;
    };
    for (unsigned char c : voice) mix(c);
    mix(0);
    for (unsigned char c : text) mix(c);
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

bool SpeechCache::valid_voice(const std::string& voice) {
    if (voice.empty() || voice.size() > 40 || voice.front() == '-') return false;
    for (unsigned char c : voice)
        if (!(std::isalnum(c) || c == '-' || c == '_' || c == '+')) return false;
    return true;
}

SpeechCache::Result SpeechCache::render(const std::string& text, const std::string& voice) {
    if (!valid_voice(voice)) return {std::nullopt, "the voice name \"" + voice + "\" is not one espeak-ng could have"};
    if (text.empty()) return {std::nullopt, "there is no text to speak"};
    const fs::path file = fs::path(dir_) / (key(text, voice) + ".wav");
    std::error_code ec;
    auto cached = [&] { return fs::is_regular_file(file, ec) && fs::file_size(file, ec) > 44; };
    if (cached()) return {file.string(), {}};
    std::lock_guard lock(mutex_);
    if (cached()) return {file.string(), {}};  // made while this request waited
    // A folder made here is private; one that exists keeps its permissions.
    if (fs::create_directories(dir_, ec)) fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (ec || !fs::is_directory(dir_, ec)) return {std::nullopt, "cannot make the speech cache " + dir_ + ": " + ec.message()};

    // Render to a temporary name, then rename, so a half-written file is never served.
    const fs::path tmp = fs::path(dir_) / (key(text, voice) + ".tmp" + std::to_string(::getpid()) + ".wav");
    std::vector<std::string> args{program_, "-v", voice, "-w", tmp.string(), "--", text};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The server blocks its stop signals in every thread and ignores SIGPIPE; the child
    // starts with neither.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program_.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return {std::nullopt, program_ + " cannot be run: " + std::string(std::strerror(rc))};

    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + kRenderLimit;
    for (;;) {
        const pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid) break;
        if (w < 0) return {std::nullopt, program_ + " could not be waited for"};
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            fs::remove(tmp, ec);
            return {std::nullopt, program_ + " took too long"};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fs::remove(tmp, ec);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return {std::nullopt, program_ + " is not installed"};
        return {std::nullopt, program_ + " failed (status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")"};
    }
    fs::rename(tmp, file, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return {std::nullopt, "cannot store the rendered line: " + ec.message()};
    }
    return {file.string(), {}};
}

std::string default_speech_cache_dir() {
    if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x == '/') return (fs::path(x) / "toysim" / "speech").string();
    if (const char* h = std::getenv("HOME"); h && *h == '/') return (fs::path(h) / ".cache" / "toysim" / "speech").string();
    return "/tmp/toysim-speech-" + std::to_string(::getuid());
}

}  // namespace ts::app
