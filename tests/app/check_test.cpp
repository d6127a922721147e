// toysim check: every fault of every file, warnings for reference fields left out.
#include "app_support.h"

namespace ts::testing {
namespace {

TEST(Check, ReportsEveryFaultOfEveryFile) {
    TempDir dir;
    const std::string a = dir.write("a.json", R"({"objects": [
        {"name": "A", "components": [{"Probe": {"Count": "three", "ProbeSound": "A"}}, {"Imag": {}}]},
        {"name": "A"}
    ]})");
    const std::string b = dir.write("b.json", R"({"objects": [{"name": "B", "components": [{"Button": {"onClick": [{"target": "B", "call": "Go"}]}}]}]})");
    Outcome r = check({a, b});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, a + ": $.objects[0].components[1].Imag: unknown component type \"Imag\" (did you mean \"Image\"?)\n" +
                         a + ": $.objects[1].name: a second object named \"A\" at the root makes the path A ambiguous\n" +
                         a + ": $.objects[0].components[0].Probe.Count: expected integer, got text\n" +
                         a + ": $.objects[0].components[0].Probe.ProbeSound: object A has no SoundSource\n" +
                         a + ": $.objects[0].components[0].Probe: warning: field ProbeTarget (object) of Probe on A is left empty; write null if that is meant\n" +
                         a + ": $.objects[0].components[0].Probe: warning: field ProbeList (list<object>) of Probe on A is left empty; write null if that is meant\n" +
                         b + ": $.objects[0].components[0].Button.onClick[0].call: no component on B has an operation Go (it has Button)\n");
    EXPECT_EQ(r.err, "toysim check: 2 files, 5 errors, 2 warnings\n");
}

TEST(Check, NullSilencesTheWarningAndWarningsAlonePass) {
    TempDir dir;
    const std::string a = dir.write("a.json", R"({"objects": [{"name": "A", "components": [
        {"SoundSource": {}},
        {"Probe": {"ProbeSound": "A", "ProbeTarget": null, "ProbeList": []}}]}]})");
    Outcome r = check({a});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, a + ": $.objects[0].components[0].SoundSource: warning: field clip (clip) of SoundSource on A is left empty; write null if that is meant\n");
}

TEST(Check, BuildListsAndScripts) {
    TempDir dir;
    dir.write("a.json", R"({"objects": [{"name": "A", "components": [{"Probe": {"ProbeSound": null, "ProbeTarget": null, "ProbeList": null}}]}]})");
    const std::string build = dir.write("build.json", R"({"scenes": [{"index": 0, "name": "First", "file": "a.json"},
                                                                     {"index": 1, "name": "Gone", "file": "gone.json"}]})");
    Outcome r = check({build});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, build + ": $.scenes[1].file: no scene file at " + dir.path("gone.json") + "\n");

    dir.write("build.json", R"({"scenes": [{"index": 0, "name": "First", "file": "a.json"}]})");
    const std::string script = dir.write("a.play", "1 call Probe.Ping\n2 call Probe.Pong\n3 click B\n");
    r = check({dir.path("a.json")}, script);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, script + ":2: Probe has no operation Pong\n" + script + ":3: no object named B\n");
}

}  // namespace
}  // namespace ts::testing
