#pragma once
// Play scripts: timed inputs for a headless run (docs/timeline.md).
//
//   # comment
//   0.5  click Canvas/OpenButton
//   1.0  call  TorvaneCharacterController.Character "Torvane"
//   1.0  call  SoundSource@Canvas/Chime.Play
//   2.0  set   CreateObj@Panel.myFloat 1.5
//   3.0  network off
//
// Every line is checked against the scene before anything runs; the session core
// (session/session_script.h) delivers each input in the first frame whose game time is
// at least its time, with the engine's checks.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value.h"

namespace ts {

class Component;
class Engine;
class Object;
class Scene;

struct ScriptInput {
    enum class Kind { Call, Set, Click, Down, Up, Network };
    double at = 0;
    int line = 0;
    Kind kind = Kind::Click;
    std::string type;    // call, set: the component type
    std::string path;    // click, down, up: the object; call, set: after '@', or ""
    std::string member;  // call: the operation; set: the field
    Value value;         // call: the argument (null for none); set: the value
    bool on = false;     // network
};

std::string_view input_verb(ScriptInput::Kind k);

struct Script {
    std::string name;
    std::vector<ScriptInput> inputs;
    double last_time() const { return inputs.empty() ? 0.0 : inputs.back().at; }
};

struct ScriptParseResult {
    Script script;
    std::vector<std::string> errors;  // "SCRIPT:LINE: what is wrong"
    bool ok() const { return errors.empty(); }
};

// Checks every line against `scene` (built, not necessarily started). Stops at the
// first bad line unless `all_errors`.
ScriptParseResult parse_script(std::string_view text, const std::string& name, const Scene& scene, bool all_errors = false);

// What a script's input names, in the engine's loaded scenes when it is due: an object by
// its path or its unique name, a component by its type and its object (or the one
// component of that type when `path` is ""). Null, with what is wrong, when there is none
// (or more than one under the name).
Object* find_script_object(Engine& engine, std::string_view path, std::string& problem);
Component* find_script_component(Engine& engine, const std::string& type, const std::string& path, std::string& problem);
// Sets a field as a script's `set` does, references resolved in the loaded scenes: "" or
// why the value does not fit.
std::string set_script_field(Engine& engine, Component& c, const std::string& field, const Value& value);

// Told of each input of a script as it is delivered, before it acts: the target's path
// (or the name the line gave) and, when its target is not there or its value does not
// fit, what went wrong.
using InputObserver = std::function<void(const ScriptInput& input, const std::string& target, const std::string& problem)>;

// Queues every input of the script on the engine. The session core delivers them
// (session::queue_script, in the session library): this is the same call under its
// older name, for code that reads scripts without the core's headers.
void queue_script(Engine& engine, const Script& script, InputObserver observer = {});

}  // namespace ts
