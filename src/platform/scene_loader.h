#pragma once
// Scene files: JSON text to a ts::Scene through the binding tables (docs/scene-format.md).
//
// A scene is built in two passes: first every object and every component, then every
// field value, so references resolve against the whole tree. A faulty file yields one
// error line "FILE: JSON-PATH: what is wrong" (or, for checking, every fault found) and
// no scene: nothing half-loaded ever runs.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ts {

class Engine;
class Scene;

struct SceneIssue {
    std::string file;
    std::string path;  // JSON path, "$" for the whole file
    std::string message;
    bool warning = false;
    // "FILE: JSON-PATH: what is wrong" (warnings: "FILE: JSON-PATH: warning: ...").
    std::string line() const;
};

struct SceneLoadOptions {
    bool all_faults = false;  // go on after the first fault, to report them all
    bool warnings = false;    // also report reference fields left out of the file
};

struct SceneLoadResult {
    std::unique_ptr<Scene> scene;  // null when there was an error
    std::vector<SceneIssue> issues;
    bool ok() const { return scene != nullptr; }
    // The first error line, or "" when there was none.
    std::string error() const;
};

// Builds a scene that is not yet started; hand it to Engine::replace_scene().
SceneLoadResult build_scene(Engine& engine, std::string_view text, const std::string& file, const std::string& scene_name,
                            const SceneLoadOptions& options = {});
SceneLoadResult build_scene_from_file(Engine& engine, const std::string& path, const std::string& scene_name,
                                      const SceneLoadOptions& options = {});

// The engine's own element types, as opposed to game components.
bool is_engine_element(std::string_view type_name);

// The build list (scenes/build.json)

struct BuildEntry {
    int index = 0;
    std::string name;
    std::string file;  // as written, relative to the build list's folder
    std::string path;  // the file's path as opened
    std::size_t position = 0;  // place in the file's list
};

struct BuildList {
    std::string file;
    std::vector<BuildEntry> scenes;  // in index order
    const BuildEntry* by_name(std::string_view name) const;
    // The entry whose file is `path` (compared as canonical paths), or null.
    const BuildEntry* by_path(const std::string& path) const;
    std::vector<std::string> names() const;
};

struct BuildListResult {
    BuildList list;
    std::vector<SceneIssue> issues;  // errors only
    bool ok() const { return issues.empty(); }
};

BuildListResult load_build_list(const std::string& path);
BuildListResult parse_build_list(std::string_view text, const std::string& file);

// The scene name for a scene file: its name in the build list, else the file's stem.
std::string scene_name_for(const std::string& path, const BuildList* build);

// Makes the engine's scene manager load by name and index from `build`. A scene that
// fails to load is logged as an error and the current scene stays.
void use_build_list(Engine& engine, const BuildList& build);

// Builds the file's scene and makes it the active one; returns the error line or "".
std::string load_scene_file(Engine& engine, const std::string& path, const std::string& scene_name);

}  // namespace ts
