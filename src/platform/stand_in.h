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
#include <vector>

#include "platform/json_value.h"
#include "platform/value.h"

namespace ts {

using StandInError = std::function<void(const JsonPath& at, std::string message)>;

inline constexpr std::size_t kMaxImagePath = 256;  // bytes
inline constexpr std::size_t kMaxSynthLayers = 16;
inline constexpr std::int64_t kMaxLayerRepeats = 64;

// The folder of a scene file, where its pictures are. It remembers the steps inside it
// that it found to be folders and not links, so that a scene of many pictures asks the
// file system about each picture once.
class PictureFolder {
public:
    explicit PictureFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}
    const std::filesystem::path& path() const { return folder_; }

private:
    friend std::optional<std::string> sprite_image(const Value&, const JsonPath&, PictureFolder&, const StandInError&);
    std::filesystem::path folder_;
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
