/*
 * Builds the text of the page's JavaScript module, with one N entry for each name in
 * TS_DELTA_NAMES and one INPUT entry for each input kind.
 */
#include "session/delta_names.h"

#include "session/session.h"

namespace ts::session {

std::string page_names_module() {
    std::string out =
        "// Made by page_names_module() (src/session/delta_names.cpp) from the names the engine writes: a test\n"
        "// keeps this file in step with them. The members of a session's deltas and states, and the\n"
        "// inputs the page hands the engine, by the numbers the engine takes.\n"
        "export const N = Object.freeze({\n";
#define TS_DELTA_NAME(id) out += "  " + std::string(#id) + ": '" + names::id + "',\n";
    TS_DELTA_NAMES(TS_DELTA_NAME)
#undef TS_DELTA_NAME
    out += "});\nexport const INPUT = Object.freeze({\n";
    // The number is the position in kInputKindNames, so reordering that table renumbers the inputs
    // in the module.
    for (std::size_t i = 0; i < kInputKindCount; ++i) out += "  " + std::string(kInputKindNames[i]) + ": " + std::to_string(i) + ",\n";
    return out + "});\n";
}

}  // namespace ts::session
