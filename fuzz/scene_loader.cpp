// Fuzz target over scene files, build lists and play scripts. An input is a scene file,
// optionally followed by a line "%%" and a play script for it; a scene that loads is
// started and played for up to 2.25 s of game time with the script's inputs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/engine.h"
#include "platform/scene_loader.h"
#include "platform/script.h"
#include "session/session_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::size_t sep = all.find("\n%%\n");
    const std::string_view scene_text = all.substr(0, sep);
    const std::string_view script_text = sep == std::string_view::npos ? std::string_view() : all.substr(sep + 4);

    if (scene_text.find("\"scenes\"") != std::string_view::npos) (void)ts::parse_build_list(scene_text, "build.json");

    ts::Engine engine;
    ts::SceneLoadOptions options;
    options.all_faults = (size & 1) != 0;
    options.warnings = true;
    ts::SceneLoadResult r = ts::build_scene(engine, scene_text, "fuzz.json", "Fuzz", options);
    for (const auto& i : r.issues) (void)i.line();
    if (!r.ok()) return 0;

    ts::ScriptParseResult script = ts::parse_script(script_text, "fuzz.play", *r.scene, (size & 2) != 0);
    engine.replace_scene(std::move(r.scene));
    if (script.ok()) ts::session::queue_script(engine, script.script);
    engine.run_until(std::min(script.script.last_time(), 2.0) + 0.25);
    return 0;
}
