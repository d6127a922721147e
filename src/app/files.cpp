#include "app/files.h"

#include <filesystem>
#include <istream>

#include "platform/file_read.h"
#include "platform/json_value.h"

namespace ts::app {

bool looks_like_build_list(const std::string& path) {
    if (std::filesystem::path(path).filename() == "build.json") return true;
    // A file that cannot be read is not one: loading it as a scene tells why.
    std::string text;
    if (!read_regular_file(path, kSceneFileLimit, text).empty()) return false;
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

std::string read_script(const std::string& name, std::istream& in, std::string& text) {
    if (name == "-") return read_limited(in, kScriptFileLimit, text);
    return read_regular_file(name, kScriptFileLimit, text);
}

std::string script_label(const std::string& name) { return name == "-" ? "<stdin>" : name; }

}  // namespace ts::app
