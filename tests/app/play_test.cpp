// toysim play and its scripts: bad lines, delivery times, output formats, determinism.
#include "app_support.h"
#include "platform/engine.h"
#include "platform/scene_loader.h"
#include "platform/script.h"
#include "session/session_script.h"

namespace ts::testing {
namespace {

// Two probes (so a bare type is ambiguous), a speaker, a button wired to one probe.
const char* kScene = R"({
  "assets": {"clips": [{"name": "Beep", "sound": "tone"}]},
  "objects": [
    {"name": "Canvas", "children": [
      {"name": "Speaker", "components": [{"SoundSource": {"clip": "Beep"}}]},
      {"name": "Go", "components": [{"Image": {}}, {"Button": {"onClick": [{"target": "Canvas/One", "call": "Ping"}]}}]},
      {"name": "One", "components": [{"Probe": {"ProbeSound": "Canvas/Speaker"}}]},
      {"name": "Two", "components": [{"Probe": {"ProbeSound": "Canvas/Speaker"}}]},
      {"name": "Twin", "children": [{"name": "Leaf"}]},
      {"name": "Other", "children": [{"name": "Leaf"}]}
    ]}
  ]
})";

// One row of the table: a faulty script line and the message expected for it, without the
// "t.play:4: " that the test puts in front.
struct BadLine {
    std::string line;
    std::string error;
};

class BadScriptLines : public ::testing::TestWithParam<BadLine> {};

// The faulty line is put fourth, after a comment, a blank line and a good input, so the 4 in the
// message shows that comments and blank lines count too. Exactly one error is expected, so the
// good lines around it must pass. The scene is only built for names to be looked up in; no frame
// is run.
TEST_P(BadScriptLines, StopBeforeAnythingRuns) {
    Engine engine;
    SceneLoadResult scene = build_scene(engine, kScene, "s.json", "S");
    ASSERT_TRUE(scene.ok()) << scene.error();
    ScriptParseResult r = parse_script("# first line is a comment\n\n0 click Go\n" + GetParam().line + "\n9 click Go\n", "t.play", *scene.scene);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0], "t.play:4: " + GetParam().error);
}

// The rows go through a line from left to right: time, kind of input, object, component and
// operation, then the value. The ambiguous ones rely on kScene, with a Leaf under both Twin and
// Other and a Probe on both One and Two. The tests are named by index because GoogleTest accepts
// only letters, digits and underscores in names, which the script lines would break.
INSTANTIATE_TEST_SUITE_P(
    Script, BadScriptLines,
    ::testing::Values(
        BadLine{"soon click Go", "a line starts with its time in seconds (a number, 0 or more), got \"soon\""},
        BadLine{"-1 click Go", "a line starts with its time in seconds (a number, 0 or more), got \"-1\""},
        BadLine{"1", "an input is missing after the time"},
        BadLine{"1 tap Go", "unknown input \"tap\"; an input is call, set, click, down, up or network"},
        BadLine{"1 click", "click needs an object path or a unique object name"},
        BadLine{"1 click Canvas/Nope", "no object at Canvas/Nope"},
        BadLine{"1 down Nope", "no object named Nope"},
        BadLine{"1 up Leaf", "2 objects are named Leaf; give the object's path"},
        BadLine{"1 call Ping", "expected TYPE.OPERATION or TYPE@PATH.OPERATION, got \"Ping\""},
        BadLine{"1 call Prob.Ping", "unknown component type \"Prob\""},
        BadLine{"1 call Probe.Ping", "2 components of type Probe in the scene (on Canvas/One, Canvas/Two); name one as Probe@PATH"},
        BadLine{"1 call Probe@Speaker.Ping", "object Canvas/Speaker has no Probe"},
        BadLine{"1 call Probe@One.Pong", "Probe has no operation Pong"},
        BadLine{"1 call Probe@One.Add \"2\"", "Probe.Add takes integer, got text"},
        BadLine{"1 call Probe@One.Say hello", "the argument is not JSON (texts are written in double quotes): malformed JSON: parse error at line 1, "
                                              "column 1: syntax error while parsing value - invalid literal; last read: 'h'"},
        BadLine{"1 call Probe@One.Ping 1", "Probe.Ping takes no argument, got integer"},
        BadLine{"1 set Probe@One.Cnt 3", "Probe has no field Cnt"},
        BadLine{"1 set Probe@One.Count", "set needs a value (JSON) after Probe@One.Count"},
        BadLine{"1 set Probe@One.Count true", "Probe.Count: expected integer, got bool"},
        BadLine{"1 set Probe@One.ProbeSound \"Canvas/Go\"", "Probe.ProbeSound: object Canvas/Go has no SoundSource"},
        BadLine{"1 set Probe@One.ProbeList []", "Probe.ProbeList is a list; a script sets values and single references only"},
        BadLine{"1 network maybe", "network is followed by on or off, got \"maybe\""},
        BadLine{"1 click \"Go", "a quoted name has no closing quote"}),
    [](const auto& info) { return "line" + std::to_string(info.index); });

// Times must not fall from line to line: 1.5 after 2 is refused, and the message gives the earlier
// time in brackets. Equal times are allowed, and other tests here use them to check line order.
TEST(Script, TimeMayNotGoBack) {
    Engine engine;
    SceneLoadResult scene = build_scene(engine, kScene, "s.json", "S");
    ScriptParseResult r = parse_script("2 click Go\n1.5 click Go\n", "t.play", *scene.scene);
    EXPECT_EQ(r.errors, (std::vector<std::string>{"t.play:2: time 1.5 comes before the time of an earlier line (2)"}));
}

class Play : public ::testing::Test {
protected:
    // This must stay declared before scene: members are initialized in order of declaration, and
    // the initializer of scene already writes a file into this folder.
    TempDir dir;
    std::string scene = dir.write("s.json", kScene);
    // Each call writes the script to the same t.play, so the options of an earlier call then point
    // to the newer text. Play the first run before asking for options with another script.
    app::PlayOptions options(const std::string& script, const std::string& format = "text") {
        app::PlayOptions o;
        o.scene = scene;
        o.script = dir.write("t.play", script);
        o.format = format;
        return o;
    }
};

// Inputs land in the first frame whose time is at least theirs, in line order, before
// that frame's sequences; the default end is 2 s after the last wait that was pending.
TEST_F(Play, DeliversInputsOnFrameTimesAndSettlesAfterTheLastWait) {
    // At 120 frames a second, 0.301 s falls at 36.12 frames, so both inputs wait for frame 37, at
    // 0.308 s. Blink sounds there, 180 frames later (217) and another 480 frames later (697). That
    // last gap is 4 s, longer than the 2 s of settling, so the final sound appears only if the
    // pending wait holds off the end.
    Outcome r = play(options("0.301 call Probe@One.Blink\n0.301 click Go\n1 network off\n1 set Probe@Two.Count 41\n1 call Probe@Two.Add 1\n"),
                 "");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "        t    frame  kind                 target             details\n"
              "    0.000        0  scene.load           -                  scene=\"s\"\n"
              "    0.308       37  input                Canvas/One         input=\"call\" line=1 operation=\"Probe.Blink\"\n"
              "    0.308       37  sound.play           Canvas/Speaker     clip=\"Beep\"\n"
              "    0.308       37  input                Canvas/Go          input=\"click\" line=2\n"
              "    0.308       37  log.info             Canvas/One         level=\"info\" message=\"ping\"\n"
              "    1.000      120  input                -                  input=\"network\" line=3 network=\"off\"\n"
              "    1.000      120  input                Canvas/Two         input=\"set\" line=4 field=\"Probe.Count\" value=41\n"
              "    1.000      120  input                Canvas/Two         input=\"call\" line=5 operation=\"Probe.Add\" arg=1\n"
              "    1.000      120  log.info             Canvas/Two         level=\"info\" message=\"count 42\"\n"
              "    1.808      217  sound.play           Canvas/Speaker     clip=\"Beep\"\n"
              "    5.808      697  sound.play           Canvas/Speaker     clip=\"Beep\"\n");
}

// A delayed destroy is pending work like a wait: the default end comes 2 s after it.
TEST_F(Play, TheDefaultEndWaitsForADelayedDestroy) {
    // The input comes at 0.5 s and the destroy at 5.5 s, which is frame 660. An end counted from
    // the input alone would fall at 2.5 s, and the line looked for would never be written.
    Outcome r = play(options("0.5 call Probe@Two.Retire\n", "jsonl"));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("{\"t\":5.500,\"frame\":660,\"kind\":\"destroy\",\"target\":\"Canvas/Two\"}\n"), std::string::npos) << r.out;
}

TEST_F(Play, JsonLinesCarryTimeFrameKindTargetAndPayload) {
    app::PlayOptions o = options("0.5 call Probe@One.Sound\n", "jsonl");
    // The end is inclusive: 0.5 s is frame 60, and that frame still runs with the input due in it.
    o.until = 0.5;
    Outcome r = play(o);
    ASSERT_EQ(r.code, 0) << r.err;
    // Each line has t, frame, kind and target first and then the fields of its kind. An event
    // without an object has an empty target here, where the text format prints a dash.
    EXPECT_EQ(r.out,
              "{\"t\":0.000,\"frame\":0,\"kind\":\"scene.load\",\"target\":\"\",\"scene\":\"s\"}\n"
              "{\"t\":0.500,\"frame\":60,\"kind\":\"input\",\"target\":\"Canvas/One\",\"input\":\"call\",\"line\":1,\"operation\":\"Probe.Sound\"}\n"
              "{\"t\":0.500,\"frame\":60,\"kind\":\"sound.play\",\"target\":\"Canvas/Speaker\",\"clip\":\"Beep\"}\n");
}

// The wall clock follows game time and the random source follows the seed, so a run
// repeats exactly; another seed gives other numbers.
TEST_F(Play, RunsRepeatForASeedAndTheClockFollowsGameTime) {
    // The stamps lie 2.5 s apart, so the clock values looked for below must differ by exactly 2500
    // milliseconds.
    const std::string script = "0 call Probe@One.Stamp\n2.5 call Probe@One.Stamp\n";
    Outcome a = play(options(script, "jsonl"));
    Outcome b = play(options(script, "jsonl"));
    ASSERT_EQ(a.code, 0) << a.err;
    EXPECT_EQ(a.out, b.out);
    EXPECT_NE(a.out.find("clock 1700000000000 random"), std::string::npos) << a.out;
    EXPECT_NE(a.out.find("clock 1700000002500 random"), std::string::npos) << a.out;
    // Only the seed differs from the runs above. The clock values stay the same, so a difference
    // in the output has to come from the random numbers.
    app::PlayOptions other = options(script, "jsonl");
    other.seed = 7;
    EXPECT_NE(play(other).out, a.out);
}

// With 30 frames a second, 0.3 s is frame 9; at 120 it would be frame 36. The expected line
// therefore fails if fps is ignored.
TEST_F(Play, FramesPerSecondSetTheStep) {
    app::PlayOptions o = options("0.3 call Probe@One.Ping\n", "jsonl");
    o.fps = 30;
    o.until = 0.3;
    Outcome r = play(o);
    EXPECT_NE(r.out.find("{\"t\":0.300,\"frame\":9,\"kind\":\"log.info\""), std::string::npos) << r.out;
}

// A script named "-" is read from the input stream handed to play. The second run gives a bare
// Probe, which is ambiguous in this scene, and its message has <stdin> where the file's path would
// stand. Its output lacks even the scene.load line, so the whole script is read before the run
// begins.
TEST_F(Play, ScriptFromStandardInput) {
    app::PlayOptions o = options("");
    o.script = "-";
    o.until = 1;
    Outcome r = play(o, "0.5 call Probe@Two.Ping\n");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("message=\"ping\""), std::string::npos);
    o.script = "-";
    r = play(o, "0.5 call Probe.Ping\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "") << "nothing runs after a bad line";
    EXPECT_EQ(r.err, "<stdin>:1: 2 components of type Probe in the scene (on Canvas/One, Canvas/Two); name one as Probe@PATH\n");
}

// The name is a number where a text is needed. Play reports this on stderr and leaves stdout
// empty, unlike check, which prints its findings on stdout.
TEST_F(Play, BadSceneStopsWithItsLine) {
    app::PlayOptions o = options("");
    o.scene = dir.write("bad.json", "{\"objects\": [{\"name\": 3}]}");
    Outcome r = play(o);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, o.scene + ": $.objects[0]: an object needs a \"name\" text\n");
}

// An input whose object has gone by the time it is due is shown, not dropped silently.
TEST_F(Play, InputOnAnObjectDestroyedMeanwhile) {
    // The engine is driven by hand here because the object has to vanish between the reading of
    // the script and the time its input is due.
    Engine engine;
    SceneLoadResult s = build_scene(engine, kScene, "s.json", "S");
    // The script is read while s still holds the scene, as the next steps move it into the engine.
    // Go exists at this point, so the line is accepted.
    ScriptParseResult script = parse_script("1 click Go\n", "t.play", *s.scene);
    ASSERT_TRUE(script.ok());
    engine.replace_scene(std::move(s.scene));
    std::vector<std::string> seen;
    session::queue_script(engine, script.script, [&](const ScriptInput&, const std::string& target, const std::string& problem) {
        seen.push_back(target + ": " + problem);
    });
    // One frame runs first, well before the input at 1 s. Then Go is destroyed, and run_until
    // carries on to the moment the click is due.
    engine.step();
    engine.destroy(*engine.find_object("Canvas/Go"));
    engine.run_until(1);
    // The name is looked up again on delivery. With the object gone, the target is given as the
    // script wrote it, Go, not as the full path Canvas/Go.
    EXPECT_EQ(seen, (std::vector<std::string>{"Go: no object named Go"}));
}

// A wrong command line exits with 2, apart from the 1 that faulty scenes and scripts give, and
// asking for help is a success. The argument arrays have no closing null pointer, so the count
// passed along must match each array's length.
TEST(Cli, UsageErrorsAndHelp) {
    std::ostringstream out, err;
    std::istringstream in;
    const char* bad_fps[] = {"toysim", "play", "x.json", "--fps", "0"};
    EXPECT_EQ(app::toysim_main(5, bad_fps, out, err, in), 2);
    const char* no_command[] = {"toysim"};
    EXPECT_EQ(app::toysim_main(1, no_command, out, err, in), 2);
    const char* help[] = {"toysim", "play", "--help"};
    EXPECT_EQ(app::toysim_main(3, help, out, err, in), 0);
    EXPECT_NE(out.str().find("--script"), std::string::npos);
}

}  // namespace
}  // namespace ts::testing
