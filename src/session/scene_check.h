#pragma once
// What `toysim check FILE` finds in a file, for every place that checks one: the command,
// `toysim serve --watch` on a save, and the page when a person opens a scene file. Each
// fault is one "FILE: JSON-PATH: message" line, and a run ends with the summary line.
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/scene.h"
#include "platform/scene_loader.h"

namespace ts::session {

// True for a file named build.json, or one whose top level holds "scenes" but no "objects".
bool looks_like_build_list(const std::string& path);
// The build list given, else build.json beside the scene when there is one, else an
// empty list. Issues are those of the list that was read.
BuildListResult find_build_list(const std::string& scene, const std::string& given);

// A build list's own faults, then those of every scene it names, in its order: each file
// once (two spellings of one file, or links to it, are the same file), never the list itself.
std::vector<SceneIssue> check_build_list(const std::string& file);

struct FileCheck {
    std::vector<SceneIssue> issues;  // errors and warnings, in the order check prints them
    bool build_list = false;
    BuildListResult build;            // a scene's build list, as found
    std::unique_ptr<Engine> engine;   // a scene was built on it
    std::unique_ptr<Scene> scene;     // the scene, when it loaded
    int errors() const;
    int warnings() const;
};

// One file as `toysim check FILE [--build BUILD]` checks it: a build list, or a scene file
// with the faults of its build list first.
FileCheck check_file(const std::string& file, const std::string& build = {});

// "toysim check: 1 file, 0 errors, 0 warnings"
std::string check_summary(std::size_t files, int errors, int warnings);

}  // namespace ts::session
