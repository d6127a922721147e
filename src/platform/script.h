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
// Every line is checked against the scene before anything runs; an input is delivered
// in the first frame whose game time is at least its time.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value.h"

namespace ts {

class Engine;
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

// Told of each input as it is delivered, before it acts: the target's path (or "") and,
// when the input could not be delivered, what went wrong.
using InputObserver = std::function<void(const ScriptInput& input, const std::string& target, const std::string& problem)>;

// Queues every input of the script on the engine.
void queue_script(Engine& engine, const Script& script, InputObserver observer = {});

}  // namespace ts
