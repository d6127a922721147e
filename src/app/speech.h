#pragma once
// Spoken lines rendered to audio files by Debian's espeak-ng command, cached on disk by a
// hash of voice and text so each line is made once. The command runs from an argument
// vector (no shell), with the text after "--" so no text reads as an option, and is
// killed if it takes too long.
#include <mutex>
#include <optional>
#include <string>

namespace ts::app {

class SpeechCache {
public:
    // `dir` is created when missing; `program` is looked up on PATH.
    explicit SpeechCache(std::string dir, std::string program = "espeak-ng");

    // The key of a line: 16 hex digits.
    static std::string key(const std::string& text, const std::string& voice);
    // Voice names as espeak-ng spells them ("en", "en-us", "th", "mb-en1"): letters,
    // digits, '-', '_' and '+', not starting with '-'.
    static bool valid_voice(const std::string& voice);

    struct Result {
        std::optional<std::string> file;  // the WAV file, when there is one
        std::string error;                // what went wrong otherwise
    };
    // The cached file, rendered first when it is not there yet.
    Result render(const std::string& text, const std::string& voice);
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
    std::string program_;
    std::mutex mutex_;  // one rendering at a time: a line asked for twice is made once
};

// $XDG_CACHE_HOME/toysim/speech, else ~/.cache/toysim/speech, else a folder in /tmp.
std::string default_speech_cache_dir();

}  // namespace ts::app
