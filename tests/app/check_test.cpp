// toysim check: every fault of every file, warnings for reference fields left out.
#include "app_support.h"

namespace ts::testing {
namespace {

// The expected text is compared whole, so it also fixes the order of the findings: file by file as
// given to check, and within a.json the faults of structure (unknown type, double name) before the
// faults of field values, with the warnings last. That is why components[1] is reported ahead of
// components[0].
TEST(Check, ReportsEveryFaultOfEveryFile) {
    TempDir dir;
    // Each fault has its own cause: Count is a text where an integer belongs, ProbeSound names an
    // object without a SoundSource, Imag is no component type, and the second A makes the path A
    // ambiguous. ProbeTarget and ProbeList are not written at all, which gives warnings, not
    // errors.
    const std::string a = dir.write("a.json", R"({"objects": [
        {"name": "A", "components": [{"Probe": {"Count": "three", "ProbeSound": "A"}}, {"Imag": {}}]},
        {"name": "A"}
    ]})");
    // The target B exists and has a component, but its Button has no operation Go, so the fault is
    // placed on the call and the message lists what B does have.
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
    // The findings go to stdout and the summary to stderr. Four errors in a.json and one in b.json
    // make 5; both warnings come from a.json.
    EXPECT_EQ(r.err, "toysim check: 2 files, 5 errors, 2 warnings\n");
}

// A field counts as filled in once it is written, even as null or as an empty list. Only the clip
// of the SoundSource is missing here, so one warning remains, and a run with warnings but no
// errors still exits with 0.
TEST(Check, NullSilencesTheWarningAndWarningsAlonePass) {
    TempDir dir;
    // ProbeSound may name A, the object it sits on, because this A has a SoundSource; the same
    // reference is an error in the test above, where it has none.
    const std::string a = dir.write("a.json", R"({"objects": [{"name": "A", "components": [
        {"SoundSource": {}},
        {"Probe": {"ProbeSound": "A", "ProbeTarget": null, "ProbeList": []}}]}]})");
    Outcome r = check({a});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, a + ": $.objects[0].components[0].SoundSource: warning: field clip (clip) of SoundSource on A is left empty; write null if that is meant\n");
}

// Given a build list, check goes on to the scenes it names. The entries are read relative to the
// list's own folder, as the path in the expected message shows.
TEST(Check, BuildListsAndScripts) {
    TempDir dir;
    // All three reference fields are null so that a.json adds no warnings and the missing scene is
    // the only finding.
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

namespace ts::testing {
namespace {

TEST(Check, ABuildListHasEveryOneOfItsScenesLoadedEachFileOnce) {
    const std::string good = R"({"objects": [{"name": "A"}]})";
    struct Case {
        const char* name;
        std::string entries;  // the build list's "scenes"
        std::string out;      // with @ for the folder; a line ending in ... begins so
    } cases[] = {
        {"a scene that does not parse", R"([{"index": 0, "name": "A", "file": "a.json"}, {"index": 1, "name": "Bad", "file": "bad.json"}])",
         "@/bad.json: $.objects[1]: malformed JSON...\n"},
        {"a scene with a fault", R"([{"index": 0, "name": "Faulty", "file": "faulty.json"}])",
         "@/faulty.json: $.objects[0].components[0].Imag: unknown component type...\n"},
        {"the list named as a scene", R"([{"index": 0, "name": "A", "file": "a.json"}, {"index": 1, "name": "List", "file": "build.json"}])",
         "@/build.json: $.scenes[1].file: build.json is the build list itself, not a scene file\n"},
        {"one file under two names", R"([{"index": 0, "name": "A", "file": "a.json"}, {"index": 1, "name": "Again", "file": "./a.json"},
                                          {"index": 2, "name": "Linked", "file": "link.json"}])",
         "@/build.json: $.scenes[1].file: ./a.json is the file that $.scenes[0] (A) names already\n"
         "@/build.json: $.scenes[2].file: link.json is the file that $.scenes[0] (A) names already\n"},
        {"every scene fine", R"([{"index": 0, "name": "A", "file": "a.json"}, {"index": 1, "name": "C", "file": "sub/c.json"}])", ""},
    };
    // Each case gets a fresh folder holding the same set of files, and only the build list
    // differs. Since bad.json and faulty.json are there even in the last case, its empty output
    // also shows that files the list does not name are left alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("a.json", good);
        std::filesystem::create_directories(dir.path("sub"));
        dir.write("sub/c.json", good);
        // The comma between the two objects is left out on purpose, so parsing breaks off where
        // the second one starts, at $.objects[1].
        dir.write("bad.json", R"({"objects": [{"name": "A"} {"name": "B"}]})");
        dir.write("faulty.json", R"({"objects": [{"name": "F", "components": [{"Imag": {}}]}]})");
        // The link and the spelling ./a.json both lead to a.json, so a double entry can only be
        // noticed by comparing the files reached, not the texts in the list.
        std::filesystem::create_symlink(dir.path("a.json"), dir.path("link.json"));
        const std::string build = dir.write("build.json", "{\"scenes\": " + c.entries + "}");
        Outcome r = check({build});
        std::string expected = c.out;
        for (std::size_t at; (at = expected.find('@')) != std::string::npos;) expected.replace(at, 1, dir.path(""));
        // The cases write a slash after the @, so a folder path that itself ends in a slash would
        // give two in a row; each pair is reduced to one before comparing.
        for (std::size_t at; (at = expected.find("//")) != std::string::npos;) expected.replace(at, 2, "/");
        std::istringstream got(r.out), want(expected);
        // The loop follows the expected lines. When the output has run out, g is left empty, so a
        // missing line fails its comparison.
        for (std::string g, w; std::getline(want, w);) {
            std::getline(got, g);
            // For a line ending in "..." only the text before the dots must match, from the start
            // of the line. The size test comes first because w.size() - 3 would wrap around on a
            // shorter line.
            if (w.size() > 3 && w.compare(w.size() - 3, 3, "...") == 0) EXPECT_EQ(g.rfind(w.substr(0, w.size() - 3), 0), 0u) << g;
            else EXPECT_EQ(g, w);
        }
        // The loop above never looks at output beyond the expected lines, so the line counts are
        // compared as well to catch surplus findings.
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), std::count(expected.begin(), expected.end(), '\n')) << r.out;
        EXPECT_EQ(r.code, expected.empty() ? 0 : 1);
    }
}

}  // namespace
}  // namespace ts::testing

namespace ts::testing {
namespace {

// Event lists whose calls come back round to where they started: each cycle once, as a
// warning (a value may end it at run time), from where it starts in the file.
TEST(Check, CyclesOfEventListCallsAreWarnedOfOnce) {
    TempDir dir;
    // There are three cycles: Self sets itself, P and Q set each other, and Again clicks Go, whose
    // onClick triggers Again. Leaf is called by Q but calls nothing, so it must not show up in a
    // warning.
    const std::string a = dir.write("a.json", R"({"objects": [{"name": "Canvas", "children": [
        {"name": "Self", "components": [{"Slider": {"onValueChanged": [{"target": "Canvas/Self", "call": "SetValue", "arg": 0.5}]}}]},
        {"name": "P", "components": [{"Slider": {"onValueChanged": [{"target": "Canvas/Q", "call": "SetValue", "arg": 1}]}}]},
        {"name": "Q", "components": [{"Slider": {"onValueChanged": [{"target": "Canvas/P", "call": "SetValue", "arg": 1},
                                                                      {"target": "Canvas/Leaf", "call": "SetValue", "arg": 1}]}}]},
        {"name": "Leaf", "components": [{"Slider": {"onValueChanged": []}}]},
        {"name": "Go", "components": [{"Image": {}}, {"Button": {"onClick": [{"target": "Canvas/Again", "call": "TriggerButtonOnClick"}]}}]},
        {"name": "Again", "components": [{"ButtonOnclick": {"targetButton": "Canvas/Go"}}]}
    ]}]})");
    Outcome r = check({a});
    EXPECT_EQ(r.code, 0) << r.out;
    const std::string tail = " (unless a value ends it, it stops at 64 nested calls with an error)\n";
    // The P and Q cycle is told from P, which stands first in the file, and not a second time from
    // Q. The last one is placed on Again, not on Go, because its chain is made of called
    // operations and no event list calls an operation of Go.
    EXPECT_EQ(r.out, a + ": $.objects[0].children[0].components[0].Slider: warning: event-list calls run in a cycle: "
                         "Canvas/Self#Slider.SetValue -> Canvas/Self#Slider.SetValue" + tail +
                     a + ": $.objects[0].children[1].components[0].Slider: warning: event-list calls run in a cycle: "
                         "Canvas/P#Slider.SetValue -> Canvas/Q#Slider.SetValue -> Canvas/P#Slider.SetValue" + tail +
                     a + ": $.objects[0].children[5].components[0].ButtonOnclick: warning: event-list calls run in a cycle: "
                         "Canvas/Again#ButtonOnclick.TriggerButtonOnClick -> Canvas/Again#ButtonOnclick.TriggerButtonOnClick" + tail);
    EXPECT_EQ(r.err, "toysim check: 1 file, 0 errors, 3 warnings\n");

    // A chain that ends is no cycle, however long.
    std::string chain = R"({"objects": [)";
    // Slider S0 calls S1, S1 calls S2 and so on up to S2999, whose list is empty. That is far more
    // than the 64 nested calls named in the warning, yet no warning is expected, since only a
    // return to the start counts.
    for (int i = 0; i < 3000; ++i)
        chain += std::string(i ? "," : "") + R"({"name": "S)" + std::to_string(i) + R"(", "components": [{"Slider": {"onValueChanged": [)" +
                 (i + 1 < 3000 ? R"({"target": "S)" + std::to_string(i + 1) + R"(", "call": "SetValue", "arg": 1})" : std::string()) + "]}}]}";
    chain += "]}";
    r = check({dir.write("chain.json", chain)});
    // On failure only the first 400 characters are shown, as 3000 objects could fill the log.
    EXPECT_EQ(r.code, 0) << r.out.substr(0, 400);
    EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace ts::testing
