#pragma once
// Files the commands read: scene files, build lists, scripts.
#include <iosfwd>
#include <string>

#include "platform/scene_loader.h"

namespace ts::app {

// True for a file named build.json, or one whose top level holds "scenes" but no "objects".
bool looks_like_build_list(const std::string& path);
// The build list given, else build.json beside the scene when there is one, else an
// empty list. Issues are those of the list that was read.
BuildListResult find_build_list(const std::string& scene, const std::string& given);
// A script from a file, or from `in` when the name is "-": "" when it was read, else why
// not (a file that is not a regular one, or larger than a script may be).
std::string read_script(const std::string& name, std::istream& in, std::string& text);
// The name that script error lines start with.
std::string script_label(const std::string& name);

}  // namespace ts::app
