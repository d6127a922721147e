#include <ostream>

#include "app/commands.h"
#include "app/files.h"
#include "app/session_script.h"
#include "platform/engine.h"
#include "platform/scene_loader.h"
#include "platform/script.h"

namespace ts::app {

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
            report(load_build_list(file).issues);
            continue;
        }
        BuildListResult build = find_build_list(file, options.build);
        report(build.issues);
        Engine engine;
        SceneLoadOptions load;
        load.all_faults = true;
        load.warnings = true;
        SceneLoadResult r = build_scene_from_file(engine, file, scene_name_for(file, build.ok() ? &build.list : nullptr), load);
        report(r.issues);
        if (!options.script.empty() && r.ok()) {
            std::string text;
            if (!read_script(options.script, in, text)) {
                out << options.script << ": cannot read the file\n";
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
