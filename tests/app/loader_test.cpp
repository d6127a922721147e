// Scene files: what a good file builds, and the one error line of each kind of bad file.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app_support.h"
#include "platform/animation_player.h"
#include "platform/button.h"
#include "platform/engine.h"
#include "platform/image.h"
#include "platform/scene_loader.h"
#include "platform/stand_in.h"
#include "support/scene_fixture.h"

namespace ts::testing {
namespace {

// Wraps components and children into a scene with one root, "A".
std::string scene_with(const std::string& a_members, const std::string& more_roots = "", const std::string& assets = "") {
    // Every argument is pasted in as raw JSON text, so a caller may pass broken JSON on purpose.
    // The function adds the comma after assets and the one before a_members, but more_roots must
    // bring its own: scene_with("", ", {\"name\": \"A\"}") gives {"objects": [{"name": "A"},
    // {"name": "A"}]}. Root A is always at $.objects[0], which is why the expected paths start
    // there.
    return "{" + (assets.empty() ? "" : "\"assets\": " + assets + ", ") + "\"objects\": [{\"name\": \"A\"" +
           (a_members.empty() ? "" : ", " + a_members) + "}" + more_roots + "]}";
}

// One row of the table below: a scene text with a fault in it and the exact line the loader must
// report for it.
struct BadFile {
    // Doubles as the test's name once the characters that are not alphanumeric are replaced, so it
    // must stay unique after that replacement.
    const char* what;
    std::string text;
    // The whole line is compared, from file name and JSON path to message and any suggestion.
    // Rewording a loader message therefore means changing the rows that expect it.
    std::string error;
};

// The fixture holds no state. Each test instance builds its own engine and reads its row through
// GetParam().
class BadSceneFiles : public ::testing::TestWithParam<BadFile> {};

// Loads with the default options, under which the loader gives up after its first fault. That is
// why exactly one issue is expected here, while AllFaultsModeReportsEachFault sets an option to
// get them all.
TEST_P(BadSceneFiles, StopWithOneErrorLine) {
    Engine engine;
    // The recorder is attached before the load, so an effect made while the scene is being built
    // would also be caught by the last check.
    TraceRecorder recorder(engine.trace());
    SceneLoadResult r = build_scene(engine, GetParam().text, "bad.json", "Bad");
    EXPECT_FALSE(r.ok());
    // A failed load hands back no partial scene, so a caller cannot go on with half of one.
    EXPECT_EQ(r.scene, nullptr);
    ASSERT_EQ(r.issues.size(), 1u);
    EXPECT_EQ(r.error(), GetParam().error);
    EXPECT_TRUE(recorder.effects().empty()) << "nothing of a bad scene runs";
}

// A second root, S, with a SoundSource as its only component. Rows append it as ", " + kSound to
// give a button a call target that exists, so that the fault lies in the operation name alone.
const std::string kSound = "{\"name\": \"S\", \"components\": [{\"SoundSource\": {}}]}";

// Several rows sit right at a limit: 65 repeats against 64, 17 layers against 16, and a layer
// start of 0.5 in a clip 0.5 long, which fails because start must be below the length. The columns
// of the malformed rows count from 1: the truncated text has 13 characters, so its end is reported
// at column 14. The name bad.json has no folder part, so the missing picture is reported as plain
// art/none.svg, looked up from the working directory.
INSTANTIATE_TEST_SUITE_P(
    Loader, BadSceneFiles,
    ::testing::Values(
        BadFile{"malformed", "{\"objects\": [ {\"name\": \"A\",} ]}",
                "bad.json: $.objects[0]: malformed JSON: parse error at line 1, column 28: syntax error while parsing object key - "
                "unexpected '}'; expected string literal"},
        BadFile{"truncated", "{\"objects\": [",
                "bad.json: $.objects[0]: malformed JSON: parse error at line 1, column 14: syntax error while parsing value - unexpected "
                "end of input; expected '[', '{', or a literal"},
        BadFile{"not an object", "[]", "bad.json: $: a scene file is a JSON object with \"objects\" (and \"assets\"), got list"},
        BadFile{"no objects", "{}", "bad.json: $: a scene needs \"objects\", a list of root objects"},
        BadFile{"unknown top key", "{\"objects\": [], \"asets\": {}}",
                "bad.json: $.asets: unknown key \"asets\" in a scene (did you mean \"assets\"?)"},
        BadFile{"duplicate key", scene_with("\"shown\": true, \"shown\": false"), "bad.json: $.objects[0].shown: key \"shown\" is given twice"},
        BadFile{"unknown type", scene_with("\"components\": [{\"Imag\": {}}]"),
                "bad.json: $.objects[0].components[0].Imag: unknown component type \"Imag\" (did you mean \"Image\"?)"},
        BadFile{"component shape", scene_with("\"components\": [{\"Image\": {}, \"Button\": {}}]"),
                "bad.json: $.objects[0].components[0]: a component is written {\"Type\": {fields}}, with exactly one member"},
        BadFile{"unknown field", scene_with("\"components\": [{\"Button\": {\"onClik\": []}}]"),
                "bad.json: $.objects[0].components[0].Button.onClik: Button has no field \"onClik\" (did you mean \"onClick\"?)"},
        BadFile{"wrong value type", scene_with("\"components\": [{\"Probe\": {\"Count\": 1.5}}]"),
                "bad.json: $.objects[0].components[0].Probe.Count: expected integer, got number"},
        BadFile{"wrong colour", scene_with("\"components\": [{\"Probe\": {\"Tint\": [1, 2, 0]}}]"),
                "bad.json: $.objects[0].components[0].Probe.Tint: colour components must be 0 to 1"},
        BadFile{"reference to nothing", scene_with("\"components\": [{\"Probe\": {\"ProbeTarget\": \"A/Missing\"}}]"),
                "bad.json: $.objects[0].components[0].Probe.ProbeTarget: no object at A/Missing"},
        BadFile{"reference of the wrong kind", scene_with("\"components\": [{\"Probe\": {\"ProbeSound\": \"A\"}}]"),
                "bad.json: $.objects[0].components[0].Probe.ProbeSound: object A has no SoundSource"},
        BadFile{"wrong kind in a list", scene_with("\"components\": [{\"Probe\": {\"ProbeList\": [\"A\", 3]}}]"),
                "bad.json: $.objects[0].components[0].Probe.ProbeList[1]: expected a reference (text), got integer"},
        BadFile{"asset of the wrong kind",
                scene_with("\"components\": [{\"SoundSource\": {\"clip\": \"Pic\"}}]", "", "{\"sprites\": [{\"name\": \"Pic\"}]}"),
                "bad.json: $.objects[0].components[0].SoundSource.clip: asset Pic is not a clip"},
        BadFile{"operation not bound", scene_with("\"components\": [{\"Button\": {\"onClick\": [{\"target\": \"S#SoundSource\", \"call\": \"Ply\"}]}}]", ", " + kSound),
                "bad.json: $.objects[0].components[0].Button.onClick[0].call: SoundSource has no operation Ply"},
        BadFile{"no component has the operation", scene_with("\"components\": [{\"Button\": {\"onClick\": [{\"target\": \"S\", \"call\": \"Ping\"}]}}]", ", " + kSound),
                "bad.json: $.objects[0].components[0].Button.onClick[0].call: no component on S has an operation Ping (it has SoundSource)"},
        BadFile{"wrong argument type",
                scene_with("\"components\": [{\"Probe\": {}}, {\"Button\": {\"onClick\": [{\"target\": \"A\", \"call\": \"Add\", \"arg\": \"two\"}]}}]"),
                "bad.json: $.objects[0].components[1].Button.onClick[0].arg: Probe.Add takes integer, got text"},
        BadFile{"argument for none", scene_with("\"components\": [{\"Probe\": {}}, {\"Button\": {\"onClick\": [{\"target\": \"A\", \"call\": \"Ping\", \"arg\": 1}]}}]"),
                "bad.json: $.objects[0].components[1].Button.onClick[0].arg: Probe.Ping takes no argument, got integer"},
        BadFile{"ambiguous call target",
                scene_with("\"components\": [{\"SoundSource\": {}}, {\"AnimationPlayer\": {}}, {\"Button\": {\"onClick\": [{\"target\": \"A\", \"call\": \"Play\"}]}}]"),
                "bad.json: $.objects[0].components[2].Button.onClick[0].target: SoundSource and AnimationPlayer on A both have Play; write A#TYPE"},
        BadFile{"moment calls nothing",
                scene_with("\"components\": [{\"AnimationPlayer\": {\"states\": [{\"name\": \"Go\", \"moments\": [{\"at\": 1, \"target\": \"A\", \"call\": \"Fly\"}]}]}}]"),
                "bad.json: $.objects[0].components[0].AnimationPlayer.states[0].moments[0].call: no component on A has an operation Fly (it has AnimationPlayer)"},
        BadFile{"moment without a time",
                scene_with("\"components\": [{\"AnimationPlayer\": {\"states\": [{\"name\": \"Go\", \"moments\": [{\"target\": \"A\", \"call\": \"Play\", \"arg\": \"Go\"}]}]}}]"),
                "bad.json: $.objects[0].components[0].AnimationPlayer.states[0].moments[0]: a moment needs \"at\", seconds (0 or more)"},
        BadFile{"state twice", scene_with("\"components\": [{\"AnimationPlayer\": {\"states\": [\"Default\", \"Default\"]}}]"),
                "bad.json: $.objects[0].components[0].AnimationPlayer.states[1]: state \"Default\" is declared twice"},
        BadFile{"bad motion", scene_with("\"components\": [{\"AnimationPlayer\": {\"states\": [{\"name\": \"Go\", \"motion\": {\"kind\": \"blnk\", \"duration\": 1}}]}}]"),
                "bad.json: $.objects[0].components[0].AnimationPlayer.states[0].motion.kind: a motion needs \"kind\": one of blink, pulse, move, "
                "rotate, fade (did you mean \"blink\"?)"},
        BadFile{"motion key of another kind",
                scene_with("\"components\": [{\"AnimationPlayer\": {\"states\": [{\"name\": \"Go\", \"motion\": {\"kind\": \"fade\", \"duration\": 1, \"degrees\": 90}}]}}]"),
                "bad.json: $.objects[0].components[0].AnimationPlayer.states[0].motion.degrees: a fade motion takes no \"degrees\""},
        BadFile{"duplicate root", scene_with("", ", {\"name\": \"A\"}"),
                "bad.json: $.objects[1].name: a second object named \"A\" at the root makes the path A ambiguous"},
        BadFile{"duplicate child", scene_with("\"children\": [{\"name\": \"LED\"}, {\"name\": \"LED\"}]"),
                "bad.json: $.objects[0].children[1].name: a second object named \"LED\" under A makes the path A/LED ambiguous"},
        BadFile{"slash in a name", scene_with("\"children\": [{\"name\": \"B/C\"}]"),
                "bad.json: $.objects[0].children[0].name: an object name is a non-empty text without \"/\" or \"#\""},
        BadFile{"unknown object key", scene_with("\"chidren\": []"),
                "bad.json: $.objects[0].chidren: unknown key \"chidren\" in an object (did you mean \"children\"?)"},
        BadFile{"negative size", scene_with("\"layout\": {\"w\": -1}"), "bad.json: $.objects[0].layout.w: w cannot be negative"},
        BadFile{"asset twice", scene_with("", "", "{\"sprites\": [{\"name\": \"X\"}], \"clips\": [{\"name\": \"X\", \"sound\": \"noise\"}]}"),
                "bad.json: $.assets.clips[0].name: asset \"X\" is declared twice"},
        BadFile{"clip sound", scene_with("", "", "{\"clips\": [{\"name\": \"X\", \"sound\": \"beep\"}]}"),
                "bad.json: $.assets.clips[0].sound: a clip needs \"sound\": one of tone, chirp, noise, speech, synth"},
        BadFile{"synth without layers", scene_with("", "", "{\"clips\": [{\"name\": \"X\", \"sound\": \"synth\"}]}"),
                "bad.json: $.assets.clips[0]: a synth clip needs \"layers\", a list of the sounds it mixes"},
        BadFile{"synth wave", scene_with("", "", "{\"clips\": [{\"name\": \"X\", \"sound\": \"synth\", \"layers\": [{\"wave\": \"sin\"}]}]}"),
                "bad.json: $.assets.clips[0].layers[0].wave: a layer needs \"wave\": one of sine, triangle, square, sawtooth, noise"},
        BadFile{"noise has no pitch",
                scene_with("", "", "{\"clips\": [{\"name\": \"X\", \"sound\": \"synth\", \"layers\": [{\"wave\": \"noise\", \"from\": 300}]}]}"),
                "bad.json: $.assets.clips[0].layers[0].from: a noise layer has no pitch and takes no \"from\" (shape it with \"filter\")"},
        BadFile{"layer starts after the clip",
                scene_with("", "", "{\"clips\": [{\"name\": \"X\", \"sound\": \"synth\", \"length\": 0.5, \"layers\": [{\"wave\": \"sine\", \"start\": 0.5}]}]}"),
                "bad.json: $.assets.clips[0].layers[0].start: start is a number of seconds from 0 to below the clip's length"},
        BadFile{"layer gain", scene_with("", "", "{\"clips\": [{\"name\": \"X\", \"sound\": \"synth\", \"layers\": [{\"wave\": \"sine\", \"gain\": 2}]}]}"),
                "bad.json: $.assets.clips[0].layers[0].gain: gain is a number from 0 to 1"},
        BadFile{"filter type",
                scene_with("", "", "{\"clips\": [{\"name\": \"X\", \"sound\": \"synth\", \"layers\": [{\"wave\": \"noise\", \"filter\": {\"type\": \"notch\", \"from\": 300}}]}]}"),
                "bad.json: $.assets.clips[0].layers[0].filter.type: a filter's type is one of lowpass, highpass, bandpass"},
        BadFile{"repeats beyond the bound",
                scene_with("", "", "{\"clips\": [{\"name\": \"X\", \"sound\": \"synth\", \"layers\": [{\"wave\": \"sine\", \"repeat\": {\"every\": 0.01, \"times\": 65}}]}]}"),
                "bad.json: $.assets.clips[0].layers[0].repeat.times: times is a number from 1 to 64 (a whole number)"},
        BadFile{"layers beyond the bound",
                scene_with("", "", "{\"clips\": [{\"name\": \"X\", \"sound\": \"synth\", \"layers\": [" + [] {
                    std::string l = "{\"wave\": \"sine\"}";
                    // One layer is already in l, so 16 more make 17, the smallest count over the
                    // bound.
                    for (int i = 0; i < 16; ++i) l += ", {\"wave\": \"sine\"}";
                    return l;
                }() + "]}]}"),
                "bad.json: $.assets.clips[0].layers: layers is a list of 1 to 16 layers"},
        BadFile{"picture missing", scene_with("", "", "{\"sprites\": [{\"name\": \"X\", \"image\": \"art/none.svg\"}]}"),
                "bad.json: $.assets.sprites[0].image: no picture file at art/none.svg"},
        BadFile{"picture outside the folder", scene_with("", "", "{\"sprites\": [{\"name\": \"X\", \"image\": \"art/../../x.svg\"}]}"),
                "bad.json: $.assets.sprites[0].image: image \"art/../../x.svg\" leaves the scene's folder or names a hidden file: give a "
                "path like \"art/body.svg\" inside it"},
        BadFile{"picture by an absolute path", scene_with("", "", "{\"sprites\": [{\"name\": \"X\", \"image\": \"/etc/x.svg\"}]}"),
                "bad.json: $.assets.sprites[0].image: image \"/etc/x.svg\" leaves the scene's folder or names a hidden file: give a path "
                "like \"art/body.svg\" inside it"},
        BadFile{"picture of another kind", scene_with("", "", "{\"sprites\": [{\"name\": \"X\", \"image\": \"art/x.gif\"}]}"),
                "bad.json: $.assets.sprites[0].image: image \"art/x.gif\" is not an .svg or .png file"},
        BadFile{"clip key of another sound", scene_with("", "", "{\"clips\": [{\"name\": \"X\", \"sound\": \"tone\", \"text\": \"hi\"}]}"),
                "bad.json: $.assets.clips[0].text: a tone clip takes no \"text\""},
        BadFile{"sprite shape", scene_with("", "", "{\"sprites\": [{\"name\": \"X\", \"shape\": \"circel\"}]}"),
                "bad.json: $.assets.sprites[0].shape: shape is one of rect, rounded, circle, ellipse, triangle, diamond, star, ring (did you mean "
                "\"circle\"?)"},
        BadFile{"odd key in a path", scene_with("\"components\": [{\"Probe\": {\"my field\": 1}}]"),
                "bad.json: $.objects[0].components[0].Probe[\"my field\"]: Probe has no field \"my field\""},
        BadFile{"empty key in an object", scene_with("\"\": 1"), "bad.json: $.objects[0][\"\"]: unknown key \"\" in an object"},
        BadFile{"empty key in an asset", scene_with("", "", "{\"sprites\": [{\"name\": \"X\", \"\": 1}]}"),
                "bad.json: $.assets.sprites[0][\"\"]: unknown key \"\" in a sprite"}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name and refuses
        // duplicates, so "not an object" becomes "not_an_object". Two rows that differ only in
        // punctuation or spaces would clash.
        std::string n = info.param.what;
        // The cast to unsigned char is needed because std::isalnum has undefined behaviour for a
        // negative char.
        for (char& c : n)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

// One scene text exercises the forms a good file may use, and the checks then read back what the
// loader stored: values as written, references resolved to components, and defaults filled in. The
// keys "$schema" and "$comment" must be let through, although other unknown keys are faults.
TEST(Loader, BuildsObjectsComponentsFieldsAndAssets) {
    Engine engine;
    const std::string text = R"({
      "$schema": "../docs/scene.schema.json",
      "assets": {
        "sprites": [{"name": "Dot", "shape": "circle", "color": [1, 0, 0], "label": "LED"}],
        "clips": [{"name": "Beep", "sound": "tone", "frequency": 880, "length": 0.25},
                  {"name": "Hi", "sound": "speech", "text": "Hello"}]
      },
      "objects": [
        {"name": "Canvas", "$comment": "annotations are ignored", "children": [
          {"name": "Speaker", "shown": false, "layout": {"x": 10, "y": 20, "w": 300, "h": 100, "rotation": 90, "scale": 2},
           "transform": {"position": [1, 2, 3], "rotation": 90, "scale": [1, 2, 1]},
           "components": [{"SoundSource": {"clip": "Beep", "volume": 0.5}}]},
          {"name": "Ctl", "components": [
            {"Probe": {"ProbeSound": "Canvas/Speaker", "ProbeTarget": null, "ProbeList": ["Canvas", "Canvas/Speaker"],
                       "Count": 3, "Speed": 2, "IsOn": true, "Label": "x", "Tint": [0, 0.5, 1]}},
            {"Image": {"sprite": "Dot"}},
            {"Button": {"onClick": [{"target": "Canvas/Ctl", "call": "Add", "arg": 2}, {"target": "Canvas/Speaker", "call": "Play"}]}},
            {"AnimationPlayer": {"states": ["Default", {"name": "Blink", "motion": {"kind": "blink", "duration": 0.5}}]}}
          ]}
        ]}
      ]
    })";
    SceneLoadResult r = build_scene(engine, text, "good.json", "Good");
    ASSERT_TRUE(r.ok()) << r.error();
    // The scene stays owned by r, since it is never handed to the engine here. The pointers taken
    // below are good only while r lives.
    Scene& s = *r.scene;
    EXPECT_EQ(s.name(), "Good");
    // Speaker is written with "shown": false, so this also shows that a lookup by path finds
    // hidden objects.
    Object* speaker = s.find("Canvas/Speaker");
    ASSERT_NE(speaker, nullptr);
    EXPECT_FALSE(speaker->shown());
    EXPECT_EQ(speaker->layout.w, 300);
    EXPECT_EQ(speaker->layout.rotation, 90);
    // Layout and transform are separate: the layout's rotation and scale of 2 do not leak into the
    // transform, whose scale stays 1, 2, 1.
    EXPECT_EQ(speaker->local_position(), (Vec3{1, 2, 3}));
    EXPECT_EQ(speaker->local_scale(), (Vec3{1, 2, 1}));
    EXPECT_EQ(s.find("Canvas")->layout.w, 1080) << "a root fills the page when no size is given";
    // Neither Canvas nor Ctl gives a layout, so the page size of 1080 by 1920 passes down two
    // levels: first to Canvas as a root, then to Ctl as its child.
    EXPECT_EQ(s.find("Canvas/Ctl")->layout.h, 1920) << "a child fills its parent when no size is given";

    auto* probe = s.find("Canvas/Ctl")->find_component<Probe>();
    ASSERT_NE(probe, nullptr);
    // The file names only the object, "Canvas/Speaker". The kind of the field decides which
    // component on that object the reference means, here its SoundSource.
    EXPECT_EQ(probe->ProbeSound.find(), speaker->find_component<SoundSource>());
    // An explicit null is accepted and leaves the reference unset. It is not reported as a path
    // that leads nowhere.
    EXPECT_FALSE(probe->ProbeTarget.is_set());
    EXPECT_EQ(probe->ProbeList.size(), 2u);
    // Still 3 as written: the button's call of Add with 2 has only been bound, not run.
    EXPECT_EQ(probe->Count, 3);
    EXPECT_TRUE(probe->IsOn);
    // The file gives three colour components and the loader supplies 1 for the fourth. Exact
    // comparison works because 0, 0.5 and 1 have exact float values.
    EXPECT_EQ(probe->Tint, (Color{0, 0.5f, 1, 1}));
    EXPECT_EQ(speaker->find_component<SoundSource>()->clip->name(), "Beep");

    auto* button = s.find("Canvas/Ctl")->find_component<Button>();
    // An ASSERT, because the next check indexes the list and must not run on a shorter one.
    ASSERT_EQ(button->onClick.calls().size(), 2u);
    // The call is bound to a component and not to an object. SoundSource is the only component on
    // Speaker, so the bare path has one possible meaning; with two components offering Play the
    // load would fail, as the row "ambiguous call target" shows.
    EXPECT_EQ(button->onClick.calls()[1].target, speaker->find_component<SoundSource>()) << "a bare path goes to the component with the operation";

    const auto* blink = s.find("Canvas/Ctl")->find_component<AnimationPlayer>()->find_state("Blink");
    ASSERT_NE(blink, nullptr);
    // The file gives only kind and duration. The loader adds loop and times, so code that reads a
    // motion finds both keys present.
    EXPECT_EQ(blink->motion, (Value(ValueMap{{"kind", "blink"}, {"duration", 0.5}, {"loop", false}, {"times", 1}})));

    const Asset* hi = s.find_asset("Hi");
    ASSERT_NE(hi, nullptr);
    EXPECT_EQ(hi->stand_in().find("text")->as_string(), "Hello");
    // A speech clip without a length gets one from its text: 0.3 plus 0.065 for each of the five
    // characters of "Hello", which is 0.625. The cast relies on "Hi" being declared under clips.
    // The tolerance absorbs rounding in the sum.
    EXPECT_NEAR(static_cast<const Clip*>(hi)->length(), 0.3 + 0.065 * 5, 1e-9);
    EXPECT_EQ(*s.find_asset("Dot")->stand_in().find("color"), (Value(ValueList{1.0, 0.0, 0.0, 1.0})));
}

// A sprite's picture is found beside the scene file, and a link may not lead out of its
// folder; a synth clip's layers come with every default filled in.
TEST(Loader, PicturesBesideTheSceneAndSynthLayersWithTheirDefaults) {
    namespace fs = std::filesystem;
    // The process id keeps test processes that run at the same time out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("toysim-loader-pictures-" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left. A failed ASSERT returns
    // from the test before the removal at its end.
    fs::remove_all(dir);
    fs::create_directories(dir / "scenes" / "art");
    // The stream is a temporary, so the file is flushed and closed at the end of the statement and
    // is complete before anything reads it.
    std::ofstream(dir / "scenes" / "art" / "dot.svg") << "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
    std::ofstream(dir / "outside.svg") << "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
    // Both links lie in the scene's own art folder and differ only in where they lead: out.svg to
    // a file above the scenes folder, alias.svg to a picture beside it. A check of the path's text
    // alone could not tell them apart.
    fs::create_symlink(dir / "outside.svg", dir / "scenes" / "art" / "out.svg");
    fs::create_symlink(dir / "scenes" / "art" / "dot.svg", dir / "scenes" / "art" / "alias.svg");
    fs::create_directories(dir / "elsewhere");
    std::ofstream(dir / "elsewhere" / "far.svg") << "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
    // Here the link is the folder, and far.svg inside it is an ordinary file. Looking only at the
    // last part of the path would miss it, so this case needs the whole path resolved.
    fs::create_symlink(dir / "elsewhere", dir / "scenes" / "linked");
    // A scene's handles belong to its engine: the engine outlives every result.
    Engine engine;
    // Writes the scene again over the same s.json and loads it, changing only the picture path.
    // The stream is a temporary that closes before the load starts. The synth clip is the same in
    // every call, but only the first result's layers are checked.
    auto load = [&](const std::string& image) {
        const std::string file = (dir / "scenes" / "s.json").string();
        std::ofstream(file) << scene_with("", "", R"({"sprites": [{"name": "Dot", "image": ")" + image + R"("}],
            "clips": [{"name": "Set", "sound": "synth", "length": 0.2, "layers": [
              {"wave": "square", "from": 2000, "filter": {"type": "lowpass", "from": 3000}},
              {"wave": "noise", "start": 0.05, "repeat": {"every": 0.05, "times": 3}}]}]})");
        return build_scene_from_file(engine, file, "S");
    };
    SceneLoadResult good = load("art/dot.svg");
    ASSERT_TRUE(good.ok()) << good.error();
    // The asset keeps the path as the scene wrote it, relative to the scene file, and not the
    // absolute path at which the picture was found.
    EXPECT_EQ(*good.scene->find_asset("Dot")->stand_in().find("image"), Value("art/dot.svg"));
    // The reference reaches into the asset of the loaded scene, so good must stay alive while
    // layers is used, even though later calls load other scenes.
    const Value& layers = *good.scene->find_asset("Set")->stand_in().find("layers");
    ASSERT_EQ(layers.as_list().size(), 2u);
    // The whole map is compared, so a missing default or an extra key fails the test. Derived
    // values: "to" repeats "from" when left out, for the pitch (2000) as well as for the filter
    // (3000), and the length is the clip's 0.2 less a start of 0.
    EXPECT_EQ(layers.as_list()[0],
              (Value(ValueMap{{"wave", "square"}, {"from", 2000.0}, {"to", 2000.0}, {"gain", 0.5}, {"start", 0.0}, {"length", 0.2},
                              {"attack", 0.005}, {"decay", 0.0}, {"sustain", 1.0}, {"release", 0.02}, {"drive", 0.0},
                              {"filter", ValueMap{{"type", "lowpass"}, {"from", 3000.0}, {"to", 3000.0}, {"q", 1.0}}}})));
    EXPECT_EQ(layers.as_list()[1].find("from"), nullptr) << "noise has no pitch";
    // The clip lasts 0.2 and the layer starts at 0.05, which leaves 0.15. The three repeats do not
    // change this length. The tolerance is for the subtraction, which is not exact in binary.
    EXPECT_NEAR(layers.as_list()[1].find("length")->as_number(), 0.15, 1e-9) << "a layer runs to the clip's end";
    // The repeat count is kept as an integer Value, unlike the other numbers of a layer, hence the
    // explicit std::int64_t.
    EXPECT_EQ(*layers.as_list()[1].find("repeat"), (Value(ValueMap{{"every", 0.05}, {"times", std::int64_t{3}}})));

    // The target of the link exists, so the error must be about where the link leads and not about
    // a missing file.
    SceneLoadResult out = load("art/out.svg");
    EXPECT_EQ(out.error(), (dir / "scenes" / "s.json").string() +
                               ": $.assets.sprites[0].image: image \"art/out.svg\" leads out of the scene's folder through a link");
    // A link that stays inside is a picture; a linked folder that leads out is not.
    EXPECT_TRUE(load("art/alias.svg").ok());
    EXPECT_EQ(load("linked/far.svg").error(), (dir / "scenes" / "s.json").string() +
                                                  ": $.assets.sprites[0].image: image \"linked/far.svg\" leads out of the scene's folder through a link");
    // A folder that does not exist is reported like a missing picture, with the scene's folder put
    // in front of the path.
    EXPECT_EQ(load("nowhere/dot.svg").error(),
              (dir / "scenes" / "s.json").string() + ": $.assets.sprites[0].image: no picture file at " + (dir / "scenes" / "nowhere" / "dot.svg").string());
    fs::remove_all(dir);
}

// Folders are read once and kept up to a bound; a picture in a folder past it, or in a
// folder too large to keep, is still found by asking about it alone, and a missing one
// is still a fault.
TEST(Loader, PicturesPastTheListingBoundsAreFoundOneByOne) {
    namespace fs = std::filesystem;
    // The prefix differs from that of the previous test because both may run in one process and
    // then share the process id.
    const fs::path dir = fs::temp_directory_path() / ("toysim-loader-listings-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "big");
    // The loop includes the bound, so the folder holds kMaxListedEntries + 1 files, one too many
    // to keep. The files stay empty: the loader asks here only whether a picture exists.
    for (std::size_t i = 0; i <= PictureFolder::kMaxListedEntries; ++i) std::ofstream(dir / "big" / (std::to_string(i) + ".svg"));
    std::string sprites;
    // Also one past its bound: kMaxListings + 1 folders with one picture each. The sprite named
    // Last comes after all of them, so the bound on folders is already passed when its picture is
    // looked up.
    for (std::size_t i = 0; i <= PictureFolder::kMaxListings; ++i) {
        const std::string folder = "f" + std::to_string(i);
        fs::create_directories(dir / folder);
        std::ofstream(dir / folder / "p.svg");
        // Each entry ends with a comma, which is valid JSON only because load always appends the
        // sprite Last after them.
        sprites += R"({"name": "P)" + std::to_string(i) + R"(", "image": ")" + folder + R"(/p.svg"}, )";
    }
    Engine engine;
    const std::string file = (dir / "s.json").string();
    auto load = [&](const std::string& last) {
        std::ofstream(file) << scene_with("", "", R"({"sprites": [)" + sprites + R"({"name": "Last", "image": ")" + last + R"("}]})");
        return build_scene_from_file(engine, file, "S");
    };
    // Names the file with the highest number. It is in the folder that is too large and comes
    // after too many folders, so both bounds apply to this one lookup.
    SceneLoadResult r = load("big/" + std::to_string(PictureFolder::kMaxListedEntries) + ".svg");
    EXPECT_TRUE(r.ok()) << r.error();
    // The entries P0 to P followed by kMaxListings take the indexes 0 to kMaxListings, so Last is
    // at kMaxListings + 1. The error path proves that the sprites before it were accepted.
    EXPECT_EQ(load("big/none.svg").error(), file + ": $.assets.sprites[" + std::to_string(PictureFolder::kMaxListings + 1) +
                                                "].image: no picture file at " + (dir / "big" / "none.svg").string());
    // The same fault in f0, the first folder the scene names and a small one, so a missing picture
    // is reported alike whether its folder is within the bounds or beyond them.
    EXPECT_EQ(load("f0/none.svg").error(), file + ": $.assets.sprites[" + std::to_string(PictureFolder::kMaxListings + 1) +
                                               "].image: no picture file at " + (dir / "f0" / "none.svg").string());
    fs::remove_all(dir);
}

// A null reference is allowed; it faults only when used, and only that operation stops.
TEST(Loader, NullReferenceFaultsOnlyWhenUsed) {
    Engine engine;
    TraceRecorder recorder(engine.trace());
    SceneLoadResult r = build_scene(engine, scene_with("\"components\": [{\"Probe\": {\"ProbeSound\": null}}]"), "null.json", "Null");
    ASSERT_TRUE(r.ok()) << r.error();
    // Ownership of the scene moves to the engine and r.scene is no longer usable, so the probe is
    // looked up through engine.scene() below.
    engine.replace_scene(std::move(r.scene));
    engine.step();
    auto* probe = engine.scene()->find("A")->find_component<Probe>();
    // A fault does not leave invoke as an exception: it comes back as false and as a LogError
    // effect. The Ping on the same component afterwards must still succeed, which shows that the
    // fault did not disable it.
    EXPECT_FALSE(engine.invoke(*probe, "Sound"));
    EXPECT_TRUE(engine.invoke(*probe, "Ping"));
    // Exactly one entry means that neither the load, the first step nor Ping logged an error. The
    // ASSERT also guards the index on the next line.
    ASSERT_EQ(recorder.of(EffectKind::LogError).size(), 1u);
    EXPECT_EQ(recorder.of(EffectKind::LogError)[0].text("message"), "scene fault in Probe.Sound on A: field ProbeSound is not set");
}

// References resolve against the whole tree, also forwards, before any hook runs.
TEST(Loader, ReferencesResolveForwardAndHooksWaitForTheWholeScene) {
    // Ctl comes first in the file and refers to an object declared after it, so resolving
    // references while reading from top to bottom would fail here.
    Engine engine;
    const std::string text = R"({"objects": [
        {"name": "Ctl", "components": [{"Probe": {"ProbeSound": "Later/Speaker"}}]},
        {"name": "Later", "children": [{"name": "Speaker", "components": [{"SoundSource": {}}]}]}
    ]})";
    SceneLoadResult r = build_scene(engine, text, "fwd.json", "Fwd");
    ASSERT_TRUE(r.ok()) << r.error();
    // Building alone does not make the scene live, yet the reference checked next is already set.
    // A hook can therefore rely on its references from its first run.
    EXPECT_FALSE(r.scene->live());
    EXPECT_TRUE(r.scene->find("Ctl")->find_component<Probe>()->ProbeSound);
}

// With all_faults set, loading goes on past a fault: an unknown component type does not keep the
// next component on the same object from being checked.
TEST(Loader, AllFaultsModeReportsEachFault) {
    Engine engine;
    SceneLoadOptions all;
    all.all_faults = true;
    const std::string text = scene_with("\"components\": [{\"Nope\": {}}, {\"Probe\": {\"Count\": \"x\", \"ProbeTarget\": \"Z\"}}]",
                                        ", {\"name\": \"A\"}");
    SceneLoadResult r = build_scene(engine, text, "many.json", "Many", all);
    EXPECT_FALSE(r.ok());
    std::vector<std::string> lines;
    for (const auto& i : r.issues) lines.push_back(i.line());
    // The order is part of the check and is not the order of the file. Faults in the tree of
    // objects and component types come first, so the duplicate root at objects[1] precedes the
    // fields of objects[0]. Field values follow, because a reference can be judged only once the
    // whole tree is known.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "many.json: $.objects[0].components[0].Nope: unknown component type \"Nope\"",
                         "many.json: $.objects[1].name: a second object named \"A\" at the root makes the path A ambiguous",
                         "many.json: $.objects[0].components[1].Probe.Count: expected integer, got text",
                         "many.json: $.objects[0].components[1].Probe.ProbeTarget: no object at Z",
                     }));
}

TEST(Loader, DeepNestingIsAnErrorNotACrash) {
    Engine engine;
    // The brackets are balanced, so the text is well-formed JSON and its depth is what must stop
    // the load.
    std::string text = "{\"objects\": " + std::string(5000, '[') + std::string(5000, ']') + "}";
    SceneLoadResult r = build_scene(engine, text, "deep.json", "Deep");
    // The top object is level 1 and the list under "objects" level 2, and each "[0]" goes one
    // level deeper. The path has 3 + 124 = 127 of them, which is level 129, the first one past the
    // limit.
    EXPECT_EQ(r.error(), "deep.json: $.objects[0][0][0]" + [] {
        std::string s;
        for (int i = 0; i < 124; ++i) s += "[0]";
        return s;
    }() + ": nested deeper than 128 levels");
}

TEST(BuildList, EntriesAndTheirFaults) {
    // Returns every issue as text. Unlike a scene load with default options, parse_build_list
    // reports several faults without being asked to.
    auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        for (const auto& i : parse_build_list(text, "scenes/build.json").issues) out.push_back(i.line());
        return out;
    };
    // The entries are written in reverse, so the names can come out as A, B only if the list is
    // ordered by index and not by position in the file.
    BuildListResult good = parse_build_list(R"({"scenes": [{"index": 1, "name": "B", "file": "b.json"}, {"index": 0, "name": "A", "file": "a.json"}]})",
                                            "scenes/build.json");
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(good.list.names(), (std::vector<std::string>{"A", "B"}));
    // The file is taken relative to the folder of the build list: "b.json" in scenes/build.json
    // becomes "scenes/b.json".
    EXPECT_EQ(good.list.by_name("B")->path, "scenes/b.json");
    // One entry can have two faults, and both are reported. The first use of an index or a name
    // stands, and the blame falls on the later entry.
    EXPECT_EQ(lines(R"({"scenes": [{"index": 0, "name": "A", "file": "a.json"}, {"index": 0, "name": "A", "file": "b.json"}]})"),
              (std::vector<std::string>{"scenes/build.json: $.scenes[1].index: index 0 is given twice",
                                        "scenes/build.json: $.scenes[1].name: scene name \"A\" is given twice"}));
    // The allowed range follows from the number of entries: with one scene only index 0 fits.
    // Together with the ban on duplicates, this means that the indexes of a good list run from 0
    // without gaps.
    EXPECT_EQ(lines(R"({"scenes": [{"index": 2, "name": "A", "file": "a.json"}]})"),
              (std::vector<std::string>{"scenes/build.json: $.scenes[0].index: index is a whole number from 0 to 0"}));
}

}  // namespace
}  // namespace ts::testing
