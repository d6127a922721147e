#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <set>

#include "app/commands.h"
#include "app/files.h"
#include "session/session_script.h"
#include "platform/engine.h"
#include "platform/scene_loader.h"
#include "platform/script.h"

namespace ts::app {

namespace {

SceneLoadOptions checking() {
    SceneLoadOptions load;
    load.all_faults = true;
    load.warnings = true;
    return load;
}

// A build list's own faults, then every scene it names, in its order: each file once
// (two spellings of one file, or links to it, are the same file), and never the list itself.
std::vector<SceneIssue> check_build_list(const std::string& file) {
    BuildListResult build = load_build_list(file);
    std::vector<SceneIssue> issues = build.issues;
    std::set<std::string> reported;
    for (const auto& i : build.issues) reported.insert(i.path);
    std::vector<const BuildEntry*> entries;
    for (const auto& e : build.list.scenes) entries.push_back(&e);
    std::sort(entries.begin(), entries.end(), [](const BuildEntry* a, const BuildEntry* b) { return a->position < b->position; });

    struct stat self{};
    const bool self_known = ::stat(file.c_str(), &self) == 0;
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
        const auto [first, fresh] = named.emplace(std::make_pair(st.st_dev, st.st_ino), e);
        if (!fresh) {
            fault(e->file + " is the file that $.scenes[" + std::to_string(first->second->position) + "] (" + first->second->name +
                  ") names already");
            continue;
        }
        Engine engine;
        SceneLoadResult r = build_scene_from_file(engine, e->path, e->name, checking());
        issues.insert(issues.end(), r.issues.begin(), r.issues.end());
    }
    return issues;
}

}  // namespace

int run_check(const CheckOptions& options, std::ostream& out, std::ostream& err, std::istream& in) {
    int errors = 0, warnings = 0;
    auto report = [&](const std::vector<SceneIssue>& issues) {
        for (const auto& i : issues) {
            out << i.line() << '\n';
            (i.warning ? warnings : errors) += 1;
        }
    };
    if (!options.script.empty() && options.files.size() != 1) {
        err << "toysim check: --script needs exactly one scene file\n";
        return 2;
    }
    for (const auto& file : options.files) {
        if (looks_like_build_list(file)) {
            report(check_build_list(file));
            continue;
        }
        BuildListResult build = find_build_list(file, options.build);
        report(build.issues);
        Engine engine;
        SceneLoadResult r = build_scene_from_file(engine, file, scene_name_for(file, build.ok() ? &build.list : nullptr), checking());
        report(r.issues);
        if (!options.script.empty() && r.ok()) {
            std::string text;
            if (std::string why = read_script(options.script, in, text); !why.empty()) {
                out << script_label(options.script) << ": " << why << '\n';
                ++errors;
                continue;
            }
            SessionScriptResult s = parse_session_script(text, script_label(options.script), *r.scene, build.ok() ? &build.list : nullptr, true);
            for (const auto& e : s.errors) out << e << '\n';
            errors += static_cast<int>(s.errors.size());
        }
    }
    err << "toysim check: " << options.files.size() << (options.files.size() == 1 ? " file, " : " files, ") << errors
        << (errors == 1 ? " error, " : " errors, ") << warnings << (warnings == 1 ? " warning\n" : " warnings\n");
    return errors ? 1 : 0;
}

}  // namespace ts::app
