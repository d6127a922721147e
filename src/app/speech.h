#pragma once
// Spoken lines rendered to audio files by Debian's espeak-ng command, cached on disk by a
// hash of voice and text so each line is made once. The command runs from an argument
// vector (no shell), with the text after "--" so no text reads as an option, and is
// killed if it takes too long.
//
// Threads: a line asked for while it is being made waits for that rendering; other
// lines render meanwhile, at most kRendersAtOnce at a time.
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ts::app {

class SpeechCache {
public:
    static constexpr auto kRenderLimit = std::chrono::seconds(20);
    static constexpr int kRendersAtOnce = 4;
    static constexpr std::size_t kMaxClipBytes = std::size_t{16} << 20;

    // `dir` is created (mode 0700) when missing, and used only while it is a folder of
    // this user's that no other user can write to; `program` is looked up on PATH; a
    // rendering that takes longer than `limit` is killed.
    explicit SpeechCache(std::string dir, std::string program = "espeak-ng",
                         std::chrono::milliseconds limit = kRenderLimit);

    // The key of a line: 16 hex digits.
    static std::string key(const std::string& text, const std::string& voice);
    // Voice names as espeak-ng spells them ("en", "en-us", "th", "mb-en1"): letters,
    // digits, '-', '_' and '+', not starting with '-'.
    static bool valid_voice(const std::string& voice);

    struct Result {
        std::optional<std::string> file;  // the WAV file, when there is one
        std::string error;                // what went wrong otherwise
    };
    // The cached file, rendered first when it is not there yet. A failed rendering
    // leaves no file behind.
    Result render(const std::string& text, const std::string& voice);
    const std::string& dir() const { return dir_; }
    // The bytes of a file that render() gave: "" when read, else why not (it is not a
    // regular file of this user's, opened without following a link, of kMaxClipBytes at most).
    static std::string read(const std::string& file, std::string& bytes);

private:
    // "" when the folder is fit to use, else why not.
    std::string private_folder() const;
    struct Rendering {
        bool done = false;
        Result result;
    };
    Result render_now(const std::string& text, const std::string& voice, const std::string& key);

    std::string dir_;
    std::string program_;
    std::chrono::milliseconds limit_;
    std::mutex m_;
    std::condition_variable cv_;
    std::map<std::string, std::shared_ptr<Rendering>> rendering_;  // by key; at most one per line
    int running_ = 0;                                              // child processes
};

// $XDG_CACHE_HOME/toysim/speech, else ~/.cache/toysim/speech, else a folder in /tmp.
std::string default_speech_cache_dir();

}  // namespace ts::app
