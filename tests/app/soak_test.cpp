// Random play: every shipped scene holds every check for 20,000 inputs, and a fault
// that random play meets is reported with a script that makes `toysim play` meet it.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/soak.h"
#include "app_support.h"

namespace ts::testing {
namespace {

namespace fs = std::filesystem;

struct SoakRun {
    int code = 0;
    std::string out, err;
};

// Both streams are fresh for each call, so a test can tell the report from the errors and print
// the right one when a check fails.
SoakRun soak(app::SoakOptions o) {
    std::ostringstream out, err;
    SoakRun r;
    r.code = app::run_soak(o, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

class ShippedSceneSoak : public ::testing::TestWithParam<const char*> {};

TEST_P(ShippedSceneSoak, HoldsEveryCheckFor20000Inputs) {
    // One game component answers for the whole set: a build without it skips the scenes instead of
    // failing on them.
    if (!ComponentRegistry::find("OrvaSystem")) GTEST_SKIP() << "the game components are not built in";
    TempDir dir;
    app::SoakOptions o;
    o.scene = (fs::path(source_dir()) / "scenes" / GetParam()).string();
    o.inputs = 20000;
    o.seed = 20240;
    // Dense in game time: the sanitizer build pays per frame, not per input.
    o.gap_frames = 4;
    o.pause_seconds = 3;
    // Scene loads cost most under the sanitizers; a few hundred per run still come.
    o.load_weight = 0.02;
    o.away_inputs = 400;
    o.repro = dir.path("failure.play");
    const SoakRun r = soak(o);
    EXPECT_EQ(r.code, 0) << r.err;
    // An exit code of 0 would also come from a run that ended early without a fault, so the count
    // in the report is checked too.
    EXPECT_NE(r.out.find("20000 inputs"), std::string::npos) << r.out;
}

// GoogleTest does not accept a dot in the name of a parameterized test, so the stem is used:
// menu.json runs as menu.
INSTANTIATE_TEST_SUITE_P(Scenes, ShippedSceneSoak,
                         ::testing::Values("menu.json", "demo.json", "widgets.json", "torvane.json", "nettrak.json", "vespral.json"),
                         [](const auto& info) { return fs::path(info.param).stem().string(); });

// Both buttons call the same Probe, whose fields are left unset. The test expects the error about
// ProbeSound, which the Sound call of Loud needs, so the run goes on until random play presses
// that button.
const char* kFaultyScene = R"({
  "objects": [
    {"name": "Canvas", "children": [
      {"name": "Calm", "components": [{"Image": {}}, {"Button": {"onClick": [{"target": "Canvas/Probe", "call": "Ping"}]}}]},
      {"name": "Loud", "components": [{"Image": {}}, {"Button": {"onClick": [{"target": "Canvas/Probe", "call": "Sound"}]}}]},
      {"name": "Probe", "components": [{"Probe": {}}]}
    ]}
  ]
})";

TEST(Soak, AFaultStopsTheRunWithTheSeedTheInputAndAScriptThatReproducesIt) {
    TempDir dir;
    app::SoakOptions o;
    o.scene = dir.write("faulty.json", kFaultyScene);
    o.inputs = 1000;
    o.seed = 7;
    o.repro = dir.path("faulty.soak.play");
    const SoakRun r = soak(o);
    ASSERT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.err.find("seed 7: FAILED"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("field ProbeSound is not set"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("last input: "), std::string::npos) << r.err;
    // The marker is 8 characters long, so the number starts at at + 8 and runs to the end of its
    // line: "--until 12.5" yields "12.5", which std::stod turns into the replay's end time.
    const std::size_t at = r.err.find("--until ");
    ASSERT_NE(at, std::string::npos) << r.err;
    const std::string until = r.err.substr(at + 8, r.err.find('\n', at) - at - 8);

    app::PlayOptions p;
    p.scene = o.scene;
    p.script = o.repro;
    p.seed = o.seed;
    p.until = std::stod(until);
    const Outcome replay = play(p);
    // A logged fault does not change the exit code of a replay, so the fault is looked for in the
    // trace instead.
    ASSERT_EQ(replay.code, 0) << replay.err;
    // The replay meets the same fault once, in the last frame it runs.
    const std::size_t error = replay.out.find("log.error");
    ASSERT_NE(error, std::string::npos) << replay.out;
    EXPECT_EQ(replay.out.find("log.error", error + 1), std::string::npos);
    // Finds the last line that is not empty. It must be the error, which shows that the end time
    // taken from the report stops the replay at the fault and not some frames later.
    std::istringstream lines(replay.out);
    std::string line, last;
    while (std::getline(lines, line))
        if (!line.empty()) last = line;
    EXPECT_NE(last.find("log.error"), std::string::npos) << last;
}

TEST(Soak, EmittedScriptsReplayWithTheirSeedsAndMarkTheScenesTheRunLoaded) {
    if (!ComponentRegistry::find("OrvaSystem")) GTEST_SKIP() << "the game components are not built in";
    TempDir dir;
    app::SoakOptions o;
    o.scene = (fs::path(source_dir()) / "scenes" / "menu.json").string();
    o.inputs = 40;
    o.seed = 31;
    o.load_weight = 1;  // the menu's controls load scenes: the scripts must say which
    o.emit_dir = dir.path("scripts");
    o.scripts = 3;
    const SoakRun r = soak(o);
    ASSERT_EQ(r.code, 0) << r.err;
    bool loads = false;
    // Three scripts take consecutive seeds from 31, one file each: menu.31.play to menu.33.play.
    // The check after the loop that menu.34.play is absent guards the upper end.
    for (std::uint64_t seed = 31; seed < 34; ++seed) {
        const std::string file = dir.path("scripts/menu." + std::to_string(seed) + ".play");
        std::ifstream in(file);
        ASSERT_TRUE(in) << file;
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_NE(text.str().find("--seed " + std::to_string(seed) + " --fps 120"), std::string::npos) << text.str();
        // Random inputs need not load a scene in every script, so one script with a scene mark is
        // enough.
        loads = loads || text.str().find(" scene \"") != std::string::npos;
        app::PlayOptions p;
        p.scene = o.scene;
        p.script = file;
        p.seed = seed;
        const Outcome replay = play(p);
        EXPECT_EQ(replay.code, 0) << replay.err << text.str();
        EXPECT_EQ(replay.out.find("log.error"), std::string::npos) << replay.out;
    }
    EXPECT_TRUE(loads);
    EXPECT_FALSE(fs::exists(dir.path("scripts/menu.34.play")));
}

TEST(Soak, UsageErrors) {
    app::SoakOptions o;
    o.scene = "missing.json";
    EXPECT_EQ(soak(o).code, 1);
    // The scene is still missing here, so code 2 instead of 1 also shows that a bad option is
    // reported ahead of a scene that cannot be opened.
    o.fps = 0;
    EXPECT_EQ(soak(o).code, 2);
}

}  // namespace
}  // namespace ts::testing
