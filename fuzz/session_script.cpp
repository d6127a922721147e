// Fuzz target over whole-session scripts (the engine's lines, "T scene NAME" and "T ad
// close"), read against a small scene and a build list of two, then played for a moment.
// Beyond no crash: every error names the script and a line, and every step's time
// written as the recorder writes it reads back as the same time.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "session/session_script.h"
#include "platform/engine.h"
#include "session_scenes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::SessionScenes& scenes = fuzz::session_scenes();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ts::Engine engine;
    ts::SceneLoadResult first = ts::build_scene_from_file(engine, scenes.first, "First");
    if (!first.ok()) __builtin_trap();
    ts::session::SessionScriptResult parsed = ts::session::parse_session_script(text, "fuzz.play", *first.scene, &scenes.list, (size & 1) != 0);
    for (const auto& e : parsed.errors)
        if (e.rfind("fuzz.play:", 0) != 0) __builtin_trap();
    if (!parsed.ok()) return 0;
    for (const auto& step : parsed.script.steps) {
        const std::string written = ts::session::script_time(step.at);
        double back = -1;
        std::from_chars(written.data(), written.data() + written.size(), back);
        if (back != step.at) __builtin_trap();
    }
    ts::use_build_list(engine, scenes.list);
    engine.replace_scene(std::move(first.scene));
    std::size_t told = 0;
    ts::session::queue_session_script(
        engine, parsed.script, [&told](const ts::ScriptInput&, const std::string&, const std::string&) { ++told; },
        [&told](const ts::session::SessionStep&) { ++told; });
    engine.run_until(std::min(parsed.script.last_time(), 2.0) + 0.25);
    return 0;
}
