/*
 * Tests for the name "-" twice, to choose the stream and to choose the label, and holds both
 * sources to one size limit.
 */
#include "app/files.h"

#include <istream>

#include "platform/file_read.h"

namespace ts::app {

std::string read_script(const std::string& name, std::istream& in, std::string& text) {
    if (name == "-") return read_limited(in, kScriptFileLimit, text);
    return read_regular_file(name, kScriptFileLimit, text);
}

std::string script_label(const std::string& name) { return name == "-" ? "<stdin>" : name; }

}  // namespace ts::app
