#include "app/files.h"

#include <filesystem>
#include <fstream>
#include <istream>
#include <sstream>

#include "platform/json_value.h"

namespace ts::app {

namespace {
bool read_all(std::istream& in, std::string& text) {
    std::ostringstream buf;
    buf << in.rdbuf();
    text = std::move(buf).str();
    return !in.bad();
}
}  // namespace

bool looks_like_build_list(const std::string& path) {
    if (std::filesystem::path(path).filename() == "build.json") return true;
    std::ifstream in(path, std::ios::binary);
    std::string text;
    if (!in || !read_all(in, text)) return false;
    // Read as the scene loader reads, without making a Value of every member.
    const auto doc = JsonTree::parse(text);
    return doc && doc->root().find("scenes").valid() && !doc->root().find("objects").valid();
}

BuildListResult find_build_list(const std::string& scene, const std::string& given) {
    if (!given.empty()) return load_build_list(given);
    const auto beside = std::filesystem::path(scene).parent_path() / "build.json";
    std::error_code ec;
    if (std::filesystem::is_regular_file(beside, ec)) return load_build_list(beside.string());
    return {};
}

bool read_script(const std::string& name, std::istream& in, std::string& text) {
    if (name == "-") return read_all(in, text);
    std::ifstream f(name, std::ios::binary);
    if (!f) return false;
    return read_all(f, text);
}

std::string script_label(const std::string& name) { return name == "-" ? "<stdin>" : name; }

}  // namespace ts::app
