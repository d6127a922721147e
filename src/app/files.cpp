#include "app/files.h"

#include <fstream>
#include <istream>
#include <sstream>

namespace ts::app {

namespace {
bool read_all(std::istream& in, std::string& text) {
    std::ostringstream buf;
    buf << in.rdbuf();
    text = std::move(buf).str();
    return !in.bad();
}
}  // namespace

bool read_script(const std::string& name, std::istream& in, std::string& text) {
    if (name == "-") return read_all(in, text);
    std::ifstream f(name, std::ios::binary);
    if (!f) return false;
    return read_all(f, text);
}

std::string script_label(const std::string& name) { return name == "-" ? "<stdin>" : name; }

}  // namespace ts::app
