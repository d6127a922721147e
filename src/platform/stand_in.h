#pragma once
// The checks of two parts of an asset's stand-in that reach beyond a single value: a
// sprite's picture file, and the layers of a synthesized clip (docs/scene-format.md,
// "Assets"). Each reports every fault it finds through `error` and returns nothing
// usable after one.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json_value.h"
#include "platform/value.h"

namespace ts {

using StandInError = std::function<void(const JsonPath& at, std::string message)>;

inline constexpr std::size_t kMaxImagePath = 256;  // bytes
inline constexpr std::size_t kMaxSynthLayers = 16;
inline constexpr std::int64_t kMaxLayerRepeats = 64;

// The folder of a scene file, where its pictures are. It reads each folder that pictures
// are named in once (what is in it and of what kind, links not followed), so that a scene
// of many pictures asks the file system a few questions rather than one per picture. What
// a listing does not plainly show to be a folder or a file is asked about on its own.
class PictureFolder {
public:
    static constexpr std::size_t kMaxListings = 64;          // folders read and kept
    static constexpr std::size_t kMaxListedEntries = 4'096;  // a larger folder is not kept

    explicit PictureFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}
    const std::filesystem::path& path() const { return folder_; }

private:
    friend std::optional<std::string> sprite_image(const Value&, const JsonPath&, PictureFolder&, const StandInError&);
    enum class Kind : std::uint8_t { folder, file, other };
    struct Entry {
        std::uint32_t at;  // in `names`
        std::uint32_t size;
        Kind kind;
    };
    struct Listing {
        std::string folder;  // relative, "" for the scene's own
        bool kept = false;   // read, and small enough to keep
        std::string names;
        std::vector<Entry> entries;  // by name
        std::string_view name(const Entry& e) const { return std::string_view(names).substr(e.at, e.size); }
    };
    // The kind of `name` in the folder `rel`, or other when the listing cannot say.
    Kind kind_of(std::string_view rel, std::string_view name);
    const Listing& listing(std::string_view rel);

    std::filesystem::path folder_;
    std::vector<Listing> listings_;
    std::vector<std::string> real_folders_;  // relative, without a trailing '/'
};

// A sprite's "image": the path of an .svg or .png file relative to `folder` (the scene
// file's folder), with '/' between steps, that exists there and does not lead out of
// it (no "..", no absolute path, no link that points outside). Returns the path as
// written, or nullopt after reporting what is wrong.
std::optional<std::string> sprite_image(const Value& v, const JsonPath& at, PictureFolder& folder, const StandInError& error);

// A "synth" clip's "layers" for a clip of `length` seconds: each layer checked and its
// defaults filled in, or nullopt after reporting every fault found.
std::optional<Value> synth_layers(const Value& v, const JsonPath& at, double length, const StandInError& error);

}  // namespace ts
