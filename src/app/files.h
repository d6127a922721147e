#pragma once
// Files the commands read: scene files, build lists, scripts.
#include <iosfwd>
#include <string>

#include "platform/scene_loader.h"
#include "session/scene_check.h"

namespace ts::app {

using session::find_build_list;
using session::looks_like_build_list;
// A script from a file, or from `in` when the name is "-": "" when it was read, else why
// not (a file that is not a regular one, or larger than a script may be).
std::string read_script(const std::string& name, std::istream& in, std::string& text);
// The name that script error lines start with.
std::string script_label(const std::string& name);

}  // namespace ts::app
