#pragma once
// Two small scenes and their build list, in a folder of the fuzz run's own (removed when
// it exits), for the targets that read whole-session scripts: "First", whose control Go
// starts a delayed show, a timed hide and an animation with moments, whose control Next
// loads "Second" and whose slider Bar sets itself round in a cycle, and "Second", with
// objects of other names and a way back.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/scene_loader.h"

namespace fuzz {

struct SessionScenes {
    std::string dir, build, first;
    ts::BuildList list;
};

inline const SessionScenes& session_scenes() {
    // Never destroyed: the folder is removed at exit, after static objects are gone.
    static const SessionScenes& scenes = *new SessionScenes([] {
        namespace fs = std::filesystem;
        std::string dir = (fs::temp_directory_path() / "toysim-fuzz-session-XXXXXX").string();
        if (!::mkdtemp(dir.data())) __builtin_trap();
        auto write = [&](const char* name, const char* text) {
            std::ofstream(fs::path(dir) / name) << text;
            return (fs::path(dir) / name).string();
        };
        SessionScenes s;
        s.dir = dir;
        s.first = write("first.json", R"({
  "assets": {"clips": [{"name": "Beep", "sound": "tone"}], "sprites": [{"name": "Dot"}]},
  "objects": [{"name": "Canvas", "children": [
    {"name": "Speaker", "components": [{"SoundSource": {"clip": "Beep"}}]},
    {"name": "Go", "components": [{"Image": {"sprite": "Dot"}}, {"Button": {"onClick": [
      {"target": "Canvas/Speaker", "call": "Play"}, {"target": "Canvas/Later", "call": "Cre_obj1S"},
      {"target": "Canvas/Gone", "call": "Des_obj1S"}, {"target": "Canvas/Lamp", "call": "Play", "arg": "On"}]}}]},
    {"name": "Later", "shown": false, "components": [{"CreateObj_025S": {}}]},
    {"name": "Gone", "components": [{"DestroyObj_025S": {}}]},
    {"name": "Lamp", "components": [{"AnimationPlayer": {"states": ["Default",
      {"name": "On", "moments": [{"at": 0, "target": "Canvas/Speaker", "call": "Stop"}, {"at": 0.5, "target": "Canvas/Speaker", "call": "Play"}]}]}}]},
    {"name": "Next", "components": [{"Image": {}}, {"LoadMainScene": {}},
                                    {"Button": {"onClick": [{"target": "Canvas/Next", "call": "LoadSceneByName", "arg": "Second"}]}}]},
    {"name": "Bar", "components": [{"Image": {}}, {"Slider": {"onValueChanged": [{"target": "Canvas/Bar", "call": "SetValue", "arg": 0.25},
                                                                                  {"target": "Canvas/Bar", "call": "SetValue", "arg": 0.75}]}}]},
    {"name": "Hidden", "shown": false, "children": [{"name": "Leaf", "components": [{"Text": {}}]}]}
  ]}]
})");
        write("second.json", R"({"objects": [{"name": "Canvas", "children": [
    {"name": "Back", "components": [{"Image": {}}, {"LoadMainScene": {}},
                                    {"Button": {"onClick": [{"target": "Canvas/Back", "call": "LoadSceneByIndex", "arg": 0}]}}]},
    {"name": "Lamp", "components": [{"AnimationPlayer": {"states": ["Default", "On"]}}]}
  ]}]})");
        s.build = write("build.json", R"({"scenes": [{"index": 0, "name": "First", "file": "first.json"},
                                                    {"index": 1, "name": "Second", "file": "second.json"}]})");
        ts::BuildListResult build = ts::load_build_list(s.build);
        if (!build.ok()) __builtin_trap();
        s.list = std::move(build.list);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(session_scenes().dir, ec);
        });
        return s;
    }());
    return scenes;
}

}  // namespace fuzz
