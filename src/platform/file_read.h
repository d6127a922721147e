#pragma once
// Whole files that the program is given to read (scenes, build lists, scripts, the
// settings file): only a regular file is read, opened without blocking, and only up to
// the limit of its kind. A device would never end (/dev/zero), a pipe would hold the
// open until a writer came, and a file of any size would be read into memory.
#include <cstddef>
#include <iosfwd>
#include <string>

namespace ts {

struct FileLimit {
    const char* what;  // "a scene file", for the message
    std::size_t bytes;
};
inline constexpr FileLimit kSceneFileLimit{"a scene file", std::size_t{64} << 20};
inline constexpr FileLimit kBuildListLimit{"a build list", std::size_t{1} << 20};
inline constexpr FileLimit kScriptFileLimit{"a play script", std::size_t{64} << 20};
inline constexpr FileLimit kSettingsFileLimit{"a settings file", std::size_t{1} << 20};

// Reads the whole file at `path` into `text`: "" when it did, else why not ("a pipe, not
// a regular file", "larger than 64 MiB, the limit for a scene file", "cannot be read: ...").
std::string read_regular_file(const std::string& path, const FileLimit& limit, std::string& text);
// The same for a stream (standard input), which has no type to check: up to the limit.
std::string read_limited(std::istream& in, const FileLimit& limit, std::string& text);

}  // namespace ts
