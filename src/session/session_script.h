#pragma once
// Play scripts of whole sessions: the engine's script lines (click, down, up, call, set,
// network) plus two lines that a served session needs (docs/timeline.md):
//
//   12.5  scene "Torvane"   the lines after it are checked against that scene of the
//                           build list (a touch loaded it); it delivers nothing
//   14.25 ad close          the person closes the advertisement on screen
//
// `toysim serve --record` writes such scripts and `toysim play` / `toysim check` read them.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script.h"

namespace ts {
class Engine;
class Scene;
struct BuildList;
}  // namespace ts

namespace ts::session {

struct SessionStep {
    double at = 0;
    int line = 0;
    std::optional<ScriptInput> input;  // an engine input; empty for "ad close"
};

struct SessionScript {
    std::string name;
    std::vector<SessionStep> steps;  // in line order
    double last_time() const { return steps.empty() ? 0.0 : steps.back().at; }
};

struct SessionScriptResult {
    SessionScript script;
    std::vector<std::string> errors;  // "SCRIPT:LINE: what is wrong", in line order
    bool ok() const { return errors.empty(); }
};

// Checks every line against `first` (the scene the run starts with), and the lines after
// a scene line against that scene, built from `build`. Stops at the first bad line unless
// `all_errors`.
SessionScriptResult parse_session_script(std::string_view text, const std::string& name, const Scene& first, const BuildList* build,
                                         bool all_errors = false);

struct Input;

// A script's input as the session core takes it ("ad close" is a step without one).
Input input_of(const ScriptInput& in);

// Queues every step on the engine, in line order, each delivered through the session core
// with the engine's checks (deliver_input) in the first frame at its time: a script, a
// page and the server are refused and let through alike. `ad_observer` is told of each
// "ad close" as it is delivered.
void queue_session_script(Engine& engine, const SessionScript& script, InputObserver observer = {},
                          std::function<void(const SessionStep&)> ad_observer = {});
// The same for a script of engine inputs only.
void queue_script(Engine& engine, const Script& script, InputObserver observer = {});

// Writing lines.

// The shortest text that reads back as exactly `t`, so a recorded input lands in the
// frame it was delivered in at any frame rate.
// A line of a script or a recording without the blanks around it (nor a Windows line end).
std::string_view trim_line(std::string_view s);

std::string script_time(double t);
// The same at the end of `out`.
void append_script_time(std::string& out, double t);
// "T down \"Canvas/Button\"" (verb click, down or up).
std::string touch_line(double t, std::string_view verb, const std::string& path);
// "T call \"TYPE@PATH.OPERATION\" ARG"; the argument is written so that it reads back the same.
std::string call_line(double t, std::string_view type, const std::string& path, std::string_view operation, const Value& arg);
// "T set \"TYPE@PATH.FIELD\" VALUE".
std::string set_line(double t, std::string_view type, const std::string& path, std::string_view field, const Value& value);
std::string scene_line(double t, const std::string& scene);
std::string ad_close_line(double t);

}  // namespace ts::session
