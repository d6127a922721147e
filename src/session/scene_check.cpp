/*
 * Decides whether a file is a build list or a scene and gathers its faults by really building
 * scenes on an engine. check_file() is the way in: a list goes to check_build_list(), which builds
 * each scene it names, and a scene is built once, after its own build list has been found. Faults
 * are collected in the order found and are not thrown, so one bad scene does not stop the rest.
 */
#include "session/scene_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "platform/file_read.h"
#include "platform/json_value.h"

namespace ts::session {

namespace {

// Both kinds of check load with these options, so a scene is judged alike on its own and through a
// list.
SceneLoadOptions checking() {
    SceneLoadOptions load;
    load.all_faults = true;
    load.warnings = true;
    return load;
}

}  // namespace

bool looks_like_build_list(const std::string& path) {
    if (std::filesystem::path(path).filename() == "build.json") return true;
    // A file that cannot be read is not one: loading it as a scene tells why.
    std::string text;
    // An empty string from read_regular_file means success; anything else is the reason it failed.
    if (!read_regular_file(path, kSceneFileLimit, text).empty()) return false;
    // Read as the scene loader reads, without making a Value of every member.
    const auto doc = JsonTree::parse(text);
    return doc && doc->root().find("scenes").valid() && !doc->root().find("objects").valid();
}

BuildListResult find_build_list(const std::string& scene, const std::string& given) {
    // A list that was given is used even when it has faults; there is no falling back to the one
    // beside the scene.
    if (!given.empty()) return load_build_list(given);
    // A scene given without a folder, such as menu.json, has an empty parent path, so build.json
    // is looked for in the current folder.
    const auto beside = std::filesystem::path(scene).parent_path() / "build.json";
    std::error_code ec;
    if (std::filesystem::is_regular_file(beside, ec)) return load_build_list(beside.string());
    return {};
}

std::vector<SceneIssue> check_build_list(const std::string& file) {
    BuildListResult build = load_build_list(file);
    std::vector<SceneIssue> issues = build.issues;
    std::set<std::string> reported;
    // The loader may have reported an entry's file already; its JSON path is remembered so that
    // the fault is not listed twice.
    for (const auto& i : build.issues) reported.insert(i.path);
    std::vector<const BuildEntry*> entries;
    for (const auto& e : build.list.scenes) entries.push_back(&e);
    std::sort(entries.begin(), entries.end(), [](const BuildEntry* a, const BuildEntry* b) { return a->position < b->position; });

    struct stat self{};
    const bool self_known = ::stat(file.c_str(), &self) == 0;
    // Files are told apart by device and inode, which stat gives after following links, so another
    // spelling or a link does not pass as a new file.
    std::map<std::pair<dev_t, ino_t>, const BuildEntry*> named;
    for (const BuildEntry* e : entries) {
        const std::string at = "$.scenes[" + std::to_string(e->position) + "].file";
        auto fault = [&](std::string what) { issues.push_back({file, at, std::move(what), false}); };
        struct stat st{};
        if (::stat(e->path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            if (!reported.count(at)) fault("no scene file at " + e->path);
            continue;
        }
        if (self_known && st.st_dev == self.st_dev && st.st_ino == self.st_ino) {
            fault(e->file + " is the build list itself, not a scene file");
            continue;
        }
        // Entries come in list order, so the earliest one owns the file: if entries 0 and 3 name
        // the same one, 3 gets the fault and the scene is built once.
        const auto [first, fresh] = named.emplace(std::make_pair(st.st_dev, st.st_ino), e);
        if (!fresh) {
            fault(e->file + " is the file that $.scenes[" + std::to_string(first->second->position) + "] (" + first->second->name +
                  ") names already");
            continue;
        }
        // A fresh engine for each scene keeps one scene's objects out of the next check. It is
        // declared before the result, so the scene is destroyed first.
        Engine engine;
        SceneLoadResult r = build_scene_from_file(engine, e->path, e->name, checking());
        issues.insert(issues.end(), r.issues.begin(), r.issues.end());
    }
    return issues;
}

int FileCheck::errors() const {
    return static_cast<int>(std::count_if(issues.begin(), issues.end(), [](const SceneIssue& i) { return !i.warning; }));
}

int FileCheck::warnings() const { return static_cast<int>(issues.size()) - errors(); }

FileCheck check_file(const std::string& file, const std::string& build) {
    FileCheck c;
    if (looks_like_build_list(file)) {
        c.build_list = true;
        c.issues = check_build_list(file);
        return c;
    }
    c.build = find_build_list(file, build);
    c.issues = c.build.issues;
    // The engine lives on the heap because the scene is built on it and both leave in the returned
    // FileCheck.
    c.engine = std::make_unique<Engine>();
    // A list with errors is not used for the scene's name.
    SceneLoadResult r = build_scene_from_file(*c.engine, file, scene_name_for(file, c.build.ok() ? &c.build.list : nullptr), checking());
    c.issues.insert(c.issues.end(), r.issues.begin(), r.issues.end());
    c.scene = std::move(r.scene);
    return c;
}

std::string check_summary(std::size_t files, int errors, int warnings) {
    return "toysim check: " + std::to_string(files) + (files == 1 ? " file, " : " files, ") + std::to_string(errors) +
           (errors == 1 ? " error, " : " errors, ") + std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings");
}

}  // namespace ts::session
