// The news panel over launches: each launch is a fresh engine over the same settings
// file on disk, so what is remembered is what was really written.
#include "shell/NewsManager.h"
#include "shell/temp_dir.h"
#include "support/scene_fixture.h"

namespace {

using shell_test::read_file;
using shell_test::TempDir;

// One run of the application: a menu with the news panel, started and run one frame.
struct Launch {
    ts::Engine engine;
    ts::TraceRecorder recorder{engine.trace()};
    NewsManager* news = nullptr;

    Launch(const std::string& settings_file, const std::string& version) {
        engine.set_settings(std::make_unique<ts::SettingsStore>(settings_file));
        ts::Scene& s = engine.new_scene("Menu");
        ts::Object& panel = s.create_path("Canvas/News");
        news = &s.create_path("Canvas/NewsManager").add_component<NewsManager>();
        news->targetObject.reset(&panel);
        news->gameVersion = version;
        engine.start_scene();
        engine.step();
    }
    // "show", "hide" or "none": what the start did to the panel.
    std::string panel() const {
        std::string last = "none";
        for (const auto& e : recorder.effects())
            if (e.target == "Canvas/News" && (e.kind == ts::EffectKind::Show || e.kind == ts::EffectKind::Hide)) last = ts::name(e.kind);
        return last;
    }
    void close() { engine.invoke(*news, "CloseObject"); }
};

struct Step {
    const char* version;
    bool close;           // the user closes the panel in this launch
    const char* panel;    // what the start did
    const char* stored;   // "GameVersion" after the launch
    int closed;           // "IsClosed" after the launch (-1: absent)
};

std::string expected_file(const char* version, int closed) {
    std::string s = "{\n  \"GameVersion\": \"" + std::string(version) + "\"";
    if (closed >= 0) s += ",\n  \"IsClosed\": " + std::to_string(closed);
    return s + "\n}\n";
}

TEST(NewsPanel, RememberedAcrossLaunchesAndShownOnceForANewVersion) {
    TempDir dir;
    const std::string file = dir.file("settings.json");
    const Step steps[] = {
        {"1.0", false, "show", "1.0", -1},  // first launch ever
        {"1.0", false, "show", "1.0", -1},  // shown before, never closed: shown again
        {"1.0", true, "show", "1.0", 1},    // closed this time
        {"1.0", false, "hide", "1.0", 1},   // closed, same version
        {"1.0", false, "hide", "1.0", 1},
        {"1.1", false, "show", "1.1", 1},   // a new version: shown once, not closed
        {"1.1", false, "hide", "1.1", 1},   // "IsClosed" is still 1 from before
        {"1.1", true, "hide", "1.1", 1},
    };
    int n = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE("launch " + std::to_string(++n));
        Launch launch(file, step.version);
        EXPECT_EQ(launch.panel(), step.panel);
        if (step.close) {
            launch.close();
            EXPECT_EQ(launch.panel(), "hide");
        }
        // Written through at once: the file holds it while the program still runs.
        EXPECT_EQ(read_file(file), expected_file(step.stored, step.closed));
        EXPECT_TRUE(launch.recorder.of(ts::EffectKind::LogWarn).empty());
    }
}

TEST(NewsPanel, ClosingWritesOnlyIsClosedAndStartWritesOnlyWhenItShows) {
    TempDir dir;
    const std::string file = dir.file("settings.json");
    std::vector<std::string> writes;
    auto record = [&](const Launch& l) {
        for (const auto& e : l.recorder.of(ts::EffectKind::SettingsSet)) writes.push_back(e.text("key") + "=" + e.text("value"));
    };
    {
        Launch first(file, "2.0");
        first.close();
        first.close();  // closing twice is harmless
        record(first);
    }
    {
        Launch second(file, "2.0");
        record(second);
        EXPECT_EQ(second.panel(), "hide");
    }
    EXPECT_EQ(writes, (std::vector<std::string>{"GameVersion=2.0", "IsClosed=1", "IsClosed=1"}));
}

TEST(NewsPanel, VersionsCompareExactly) {
    TempDir dir;
    const std::string file = dir.file("settings.json");
    for (const char* other : {"1.0 ", "1.00", "v1.0", ""}) {
        SCOPED_TRACE(std::string("version \"") + other + "\"");
        {
            Launch l(file, "1.0");  // back to the closed version first
            l.close();
        }
        Launch l(file, other);
        EXPECT_EQ(l.panel(), "show");
    }
}

TEST(NewsPanel, AFailedWriteIsReportedAndThePanelStillCloses) {
    TempDir dir;
    Launch l(dir.file("missing-folder/settings.json"), "1.0");
    EXPECT_EQ(l.panel(), "show");
    l.close();
    EXPECT_EQ(l.panel(), "hide");
    auto warnings = l.recorder.of(ts::EffectKind::LogWarn);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[1].text("message").rfind("news panel state not saved: cannot write ", 0), 0u);
}

TEST(NewsPanel, MissingPanelIsASceneFault) {
    ts::Engine engine;
    ts::TraceRecorder recorder(engine.trace());
    auto& news = engine.new_scene("Menu").create_path("Canvas/NewsManager").add_component<NewsManager>();
    engine.start_scene();
    engine.step();
    engine.invoke(news, "CloseObject");
    auto errors = recorder.of(ts::EffectKind::LogError);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].text("message"), "scene fault in NewsManager.start on Canvas/NewsManager: field targetObject is not set");
    EXPECT_EQ(errors[1].text("message"), "scene fault in NewsManager.CloseObject on Canvas/NewsManager: field targetObject is not set");
    // The fault stops the operation before anything is stored.
    EXPECT_TRUE(recorder.of(ts::EffectKind::SettingsSet).empty());
}

}  // namespace
