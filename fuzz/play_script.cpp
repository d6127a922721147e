// Fuzz target over play scripts, parsed against a small fixed scene with every kind of
// input target, then played for a moment.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/engine.h"
#include "platform/scene_loader.h"
#include "platform/script.h"
#include "session/session_script.h"

namespace {
// The scene has to load without errors, since the target traps when it does not. "Big Button" has
// a space in its name, and "Leaf" sits under an object that is not shown.
const char* kScene = R"({
  "assets": {"clips": [{"name": "Beep", "sound": "tone"}], "sprites": [{"name": "Dot"}]},
  "objects": [
    {"name": "Canvas", "children": [
      {"name": "Speaker", "components": [{"SoundSource": {"clip": "Beep"}}]},
      {"name": "Go", "components": [{"Image": {"sprite": "Dot"}}, {"Button": {"onClick": [{"target": "Canvas/Speaker", "call": "Play"}]}}]},
      {"name": "Big Button", "components": [{"Image": {}}, {"Button": {}}]},
      {"name": "Bar", "components": [{"Image": {}}, {"Slider": {}}]},
      {"name": "Hidden", "shown": false, "children": [{"name": "Leaf", "components": [{"Text": {}}]}]}
    ]}
  ]
})";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ts::Engine engine;
    ts::SceneLoadResult r = ts::build_scene(engine, kScene, "fuzz.json", "Fuzz");
    // The scene text is fixed, so a failed load means kScene no longer suits the loader, whatever
    // the input was.
    if (!r.ok()) __builtin_trap();
    // Parsing reads the scene through r.scene, so it must come before the move below. The input's
    // length picks the last argument: 7 bytes give true, 8 give false.
    ts::ScriptParseResult script = ts::parse_script(text, "fuzz.play", *r.scene, (size & 1) != 0);
    for (const auto& e : script.errors) (void)e.size();
    engine.replace_scene(std::move(r.scene));
    if (script.ok()) ts::session::queue_script(engine, script.script);
    // Runs even when the script was refused and nothing was queued. The cap bounds the game time
    // of one input: a last time of 0.4 runs to 0.5, one of 30 to 1.1.
    engine.run_until(std::min(script.script.last_time(), 1.0) + 0.1);
    return 0;
}
