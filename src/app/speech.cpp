#include "app/speech.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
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

#include "session/scene_description.h"

extern char** environ;

namespace ts::app {

namespace fs = std::filesystem;

SpeechCache::SpeechCache(std::string dir, std::string program, std::chrono::milliseconds limit)
    : dir_(std::move(dir)), program_(std::move(program)), limit_(limit) {}

namespace {

// A WAV file with more than its header, that this user made: a link or anything else
// found under the line's name is not one (it is rendered again, and replaced).
bool has_sound(const fs::path& file) {
    struct stat st{};
    return ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_size > 44;
}

std::string mode_text(mode_t mode) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
    return buf;
}

}  // namespace

std::string SpeechCache::private_folder() const {
    // The folder itself, made here when missing (its parents as the umask makes them);
    // one that exists must be this user's own folder that no one else can write to, or
    // another user could plant a line's file there (a link to a file only this user may
    // read) or read what is rendered into it.
    fs::path leaf = fs::path(dir_).lexically_normal();
    if (leaf.filename().empty()) leaf = leaf.parent_path();
    std::error_code ec;
    if (leaf.has_parent_path()) fs::create_directories(leaf.parent_path(), ec);
    if (::mkdir(leaf.c_str(), 0700) != 0 && errno != EEXIST)
        return "cannot make the speech cache " + dir_ + ": " + std::strerror(errno);
    struct stat st{};
    if (::lstat(leaf.c_str(), &st) != 0) return "cannot use the speech cache " + dir_ + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return "the speech cache " + dir_ + " is not a folder (a link is not followed)";
    if (st.st_uid != ::geteuid())
        return "the speech cache " + dir_ + " belongs to another user (uid " + std::to_string(st.st_uid) +
               "); give a folder of your own with --speech-cache";
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return "the speech cache " + dir_ + " can be written by other users (mode " + mode_text(st.st_mode) + "); make it private (chmod 700 " +
               dir_ + ") or give another with --speech-cache";
    return {};
}

std::string SpeechCache::read(const std::string& file, std::string& bytes) {
    // Only a regular file of this user's, never through a link, and never more than a
    // clip can be.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return "cannot read " + file + ": " + std::strerror(errno);
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } close{fd};
    struct stat st{};
    if (::fstat(fd, &st) != 0) return "cannot read " + file + ": " + std::strerror(errno);
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return file + " is not a file that this server wrote";
    if (static_cast<unsigned long long>(st.st_size) > kMaxClipBytes) return file + " is larger than a spoken line can be";
    std::string out(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return "cannot read " + file + ": " + std::strerror(errno);
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    bytes = std::move(out);
    return {};
}

std::string SpeechCache::key(const std::string& text, const std::string& voice) { return session::speech_key(text, voice); }

bool SpeechCache::valid_voice(const std::string& voice) {
    if (voice.empty() || voice.size() > 40 || voice.front() == '-') return false;
    for (unsigned char c : voice)
        if (!(std::isalnum(c) || c == '-' || c == '_' || c == '+')) return false;
    return true;
}

SpeechCache::Result SpeechCache::render(const std::string& text, const std::string& voice) {
    if (!valid_voice(voice)) return {std::nullopt, "the voice name \"" + voice + "\" is not one espeak-ng could have"};
    if (text.empty()) return {std::nullopt, "there is no text to speak"};
#ifndef __EMSCRIPTEN__
    if (std::string why = private_folder(); !why.empty()) return {std::nullopt, why};
#endif
    const std::string k = key(text, voice);
    const fs::path file = fs::path(dir_) / (k + ".wav");
    if (has_sound(file)) return {file.string(), {}};

    std::unique_lock lock(m_);
    if (auto it = rendering_.find(k); it != rendering_.end()) {
        // Being made for another request: its outcome is this one's.
        const std::shared_ptr<Rendering> other = it->second;
        cv_.wait(lock, [&] { return other->done; });
        return other->result;
    }
    if (has_sound(file)) return {file.string(), {}};  // made just before this request took the lock
    auto mine = std::make_shared<Rendering>();
    rendering_.emplace(k, mine);
    cv_.wait(lock, [&] { return running_ < kRendersAtOnce; });
    ++running_;
    lock.unlock();
    Result r;
    try {
        r = render_now(text, voice, k);
    } catch (const std::exception& e) {
        r = {std::nullopt, std::string("the line could not be rendered: ") + e.what()};
    }
    lock.lock();
    --running_;
    mine->done = true;
    mine->result = r;
    rendering_.erase(k);
    cv_.notify_all();
    return r;
}

SpeechCache::Result SpeechCache::render_now(const std::string& text, const std::string& voice, const std::string& k) {
#ifdef __EMSCRIPTEN__
    // The page has no child processes: its lines are rendered when the site is built.
    (void)text, (void)voice, (void)k, (void)limit_;
    return {std::nullopt, "speech is not rendered in the browser build"};
#else
    // Rendered under a name of its own, made here (never through a link planted there),
    // then renamed over whatever has the line's name, so a half-written file is never
    // served; removed on every failure. The folder is private (render).
    std::string tmp = (fs::path(dir_) / (k + ".XXXXXX.wav")).string();
    const int fd = ::mkostemps(tmp.data(), 4, O_CLOEXEC);
    if (fd < 0) return {std::nullopt, "cannot make a file in the speech cache " + dir_ + ": " + std::strerror(errno)};
    ::close(fd);
    struct Discard {
        const std::string& path;
        bool keep = false;
        ~Discard() {
            if (!keep) ::unlink(path.c_str());
        }
    } discard{tmp};

    std::vector<std::string> args{program_, "-v", voice, "-w", tmp, "--", text};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Nor the server's connections: a page's socket held open by a rendering would keep
    // that page waiting after the server closed it.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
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
    const auto deadline = std::chrono::steady_clock::now() + limit_;
    for (;;) {
        const pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid) break;
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return {std::nullopt, program_ + " could not be waited for: " + std::strerror(errno)};
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return {std::nullopt, program_ + " took too long"};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return {std::nullopt, program_ + " is not installed"};
        if (WIFSIGNALED(status)) return {std::nullopt, program_ + " was stopped by signal " + std::to_string(WTERMSIG(status))};
        return {std::nullopt, program_ + " failed (status " + std::to_string(WEXITSTATUS(status)) + ")"};
    }
    if (!has_sound(tmp)) return {std::nullopt, program_ + " wrote no sound"};
    const fs::path file = fs::path(dir_) / (k + ".wav");
    if (::rename(tmp.c_str(), file.c_str()) != 0) return {std::nullopt, "cannot store the rendered line: " + std::string(std::strerror(errno))};
    discard.keep = true;
    return {file.string(), {}};
#endif
}

std::string default_speech_cache_dir() {
    if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x == '/') return (fs::path(x) / "toysim" / "speech").string();
    if (const char* h = std::getenv("HOME"); h && *h == '/') return (fs::path(h) / ".cache" / "toysim" / "speech").string();
    return "/tmp/toysim-speech-" + std::to_string(::getuid());
}

}  // namespace ts::app
