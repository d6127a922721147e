/*
 * Checks each given file in turn, printing its issues to out and one closing summary to err. With
 * a script, the single scene loaded is also what the script is parsed against.
 */
#include <ostream>

#include "app/commands.h"
#include "app/files.h"
#include "session/scene_check.h"
#include "session/session_script.h"

namespace ts::app {

int run_check(const CheckOptions& options, std::ostream& out, std::ostream& err, std::istream& in) {
    int errors = 0, warnings = 0;
    // Refused before any file is read, with the code for a usage error.
    if (!options.script.empty() && options.files.size() != 1) {
        err << "toysim check: --script needs exactly one scene file\n";
        return 2;
    }
    for (const auto& file : options.files) {
        FileCheck c = check_file(file, options.build);
        for (const auto& i : c.issues) out << i.line() << '\n';
        errors += c.errors();
        warnings += c.warnings();
        // Without a loaded scene there is nothing to hold the script against.
        if (options.script.empty() || !c.scene) continue;
        std::string text;
        if (std::string why = read_script(options.script, in, text); !why.empty()) {
            out << script_label(options.script) << ": " << why << '\n';
            ++errors;
            continue;
        }
        // A build list with faults of its own is passed as null.
        SessionScriptResult s = parse_session_script(text, script_label(options.script), *c.scene, c.build.ok() ? &c.build.list : nullptr, true);
        for (const auto& e : s.errors) out << e << '\n';
        errors += static_cast<int>(s.errors.size());
    }
    err << check_summary(options.files.size(), errors, warnings) << '\n';
    // Warnings are counted in the summary but do not change the exit code.
    return errors ? 1 : 0;
}

}  // namespace ts::app
