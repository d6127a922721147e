// The shipped widgets scene played by its script: each section's effects at their frame.
#include <gmock/gmock.h>
#include <fstream>
#include <sstream>

#include "app/commands.h"
#include "platform/scene_loader.h"
#include "platform/script.h"
#include "support/scene_fixture.h"
#include "session/session_script.h"

namespace {

// Plays the widgets scene through its whole script and checks the recorded effects against exact
// game times. The fixture loads the scene, queues the parsed script and runs the engine past the
// last checked effect, so the fixture's tests just read what was recorded. A separate test goes
// through the play command instead and compares its printed timeline.
const std::string kScenes = std::string(TOYSIM_SOURCE_DIR) + "/scenes/";

// As in toysim play: the date and time move with game time.
class FollowsGameTime : public ts::WallClock {
public:
    explicit FollowsGameTime(const ts::Engine& e) : engine_(e) {}
    double now() const override { return ts::session::kPlayEpoch + engine_.time(); }

private:
    // Held by reference, so the engine must outlive this clock, which is handed to that same
    // engine.
    const ts::Engine& engine_;
};

// SetUp plays the full script anew for each test, so no test depends on what another did.
class WidgetsScene : public ts::testing::SceneTest {
protected:
    void SetUp() override {
        // Set before the load, so a date read while the scene loads already follows game time.
        engine.set_wall_clock(std::make_unique<FollowsGameTime>(engine));
        ASSERT_EQ(ts::load_scene_file(engine, kScenes + "widgets.json", "Widgets"), "");
        std::ifstream in(kScenes + "widgets.play");
        std::stringstream text;
        text << in.rdbuf();
        // Parsing takes the loaded scene, so the load has to come first.
        ts::ScriptParseResult script = ts::parse_script(text.str(), "widgets.play", *engine.scene());
        ASSERT_TRUE(script.ok()) << script.errors.front();
        ts::session::queue_script(engine, script.script);
        // The latest effect checked is Smoke's hide at 24.5 s; a later one needs a longer run.
        run_until(26);
    }
    std::vector<double> states(const std::string& player, const char* state) {
        return times("anim", "Canvas/" + player, "state", state);
    }
    std::vector<double> shows(const std::string& path) { return times("show", "Canvas/" + path); }
    std::vector<double> hides(const std::string& path) { return times("hide", "Canvas/" + path); }
};

TEST_F(WidgetsScene, LongPressAndTapOrHold) {
    // Held from 0.5 s to 1.5 s: fires at 1.0 s; the tap at 2.0 s fires nothing.
    EXPECT_EQ(states("Press/ChargeLight", "Charge Full"), std::vector<double>{1.0});
    EXPECT_EQ(times("sound.play", "Canvas/Press/ChargeSound"), std::vector<double>{1.0});
    // A tap at 2.5 s, a hold from 3.0 s whose release at 4.0 s is swallowed.
    EXPECT_EQ(states("Press/Lamp", "Lamp Tap"), std::vector<double>{2.5});
    // The hold fires half a second in, 3.0 + 0.5 = 3.5, before the release. The tap list above
    // having no 4.0 shows the release was swallowed.
    EXPECT_EQ(states("Press/Lamp", "Lamp Hold"), std::vector<double>{3.5});
    EXPECT_EQ(hides("Header/UI"), std::vector<double>{4.0});
}

TEST_F(WidgetsScene, GroupsAndPopup) {
    EXPECT_EQ(shows("Groups/Dots/Dot2"), (std::vector<double>{4.5, 5.5, 7.5}));
    // These are recorded calls, not changes of visibility: 6.5 and 7.0 are two hides with no show
    // of Dot2 between them, and 5.5 is in both lists.
    EXPECT_EQ(hides("Groups/Dots/Dot2"), (std::vector<double>{5.0, 5.5, 6.5, 7.0, 8.0}));
    // The nested pass shows Dot1 once per hide entry.
    EXPECT_EQ(shows("Groups/Dots/Dot1"), (std::vector<double>{4.5, 5.5, 6.5, 6.5, 7.5}));
    EXPECT_TRUE(hides("Groups/Dots").empty());
    EXPECT_EQ(shows("Groups/Popup"), std::vector<double>{8.5});
    EXPECT_EQ(hides("Groups/Popup"), std::vector<double>{9.0});
}

TEST_F(WidgetsScene, TogglesAndButtonTricks) {
    EXPECT_EQ(shows("Toggles/Sun"), std::vector<double>{9.5});
    EXPECT_EQ(shows("Toggles/Moon"), std::vector<double>{10.0});
    EXPECT_EQ(states("Toggles/animator", "Lid Open"), std::vector<double>{10.5});
    EXPECT_EQ(states("Toggles/animator", "Lid Close"), std::vector<double>{11.0});  // Repeat re-fired the lid's clicks
    EXPECT_EQ(states("Toggles/animator", "Lid Shake"), std::vector<double>{11.5});
    EXPECT_TRUE(has(12.0, "sprite", "Canvas/Toggles/myButton", "sprite", "SkinGold"));
}

TEST_F(WidgetsScene, PagerStopsAndMapWraps) {
    EXPECT_EQ(shows("Pager/Page3"), std::vector<double>{13.0});
    EXPECT_EQ(shows("Pager/Page1"), (std::vector<double>{0.0, 14.5}));
    // Merged with the list below: Forest 0.0, Sea 16.0, Forest 16.5, Sea 17.0, Forest 17.5. The
    // map keeps changing at every half-second step.
    EXPECT_EQ(times("sprite", "Canvas/Map/displayImage", "sprite", "ForestMap"), (std::vector<double>{0.0, 16.5, 17.5}));
    EXPECT_EQ(times("sprite", "Canvas/Map/displayImage", "sprite", "SeaMap"), (std::vector<double>{16.0, 17.0}));
}

TEST_F(WidgetsScene, UtilitiesAndTimedEffects) {
    // One impact shown after each roll.
    int shown = 0;
    // Counts what is visible once the run has ended, whichever impact that is.
    for (const char* i : {"ImpactA", "ImpactB", "ImpactC"}) shown += find(std::string("Canvas/Utilities/Impacts/") + i)->shown();
    EXPECT_EQ(shown, 1);
    std::vector<double> voices;
    for (const char* v : {"VoiceA", "VoiceB", "VoiceC"})
        for (double t : times("sound.play", std::string("Canvas/Utilities/Voices/") + v)) voices.push_back(t);
    // Exactly one play among the three voices, without fixing which.
    EXPECT_EQ(voices, std::vector<double>{19.0});
    EXPECT_TRUE(has(19.6, "scale", "Canvas/Utilities/Toys/Grower"));
    // This alone would pass for a toy that never grew; the scale effect at 19.6 s above rules that
    // out.
    EXPECT_EQ(find("Canvas/Utilities/Toys/Grower")->local_scale(), (ts::Vec3{1, 1, 1}));  // reset at 20 s
    EXPECT_TRUE(has(20.5, "sort", "Canvas/Utilities/Cards/targetObject", "order", 5));
    // The other warning is the advertisement's, asked to load before its service is ready.
    EXPECT_THAT(log_lines("warn"), ::testing::UnorderedElementsAre("วัตถุที่เลือกไม่มี SpriteRenderer",
                                                                  ::testing::StartsWith("interstitialAd ")));

    // Each effect has one show and one hide, which fixes its time on screen: Burst 22.25 - 21.6 =
    // 0.65 s, Sparkle 1.75 s, Ring 0.75 s, Smoke 2 s.
    EXPECT_EQ(shows("Effects/Burst"), std::vector<double>{21.6});
    EXPECT_EQ(hides("Effects/Burst"), std::vector<double>{22.25});
    EXPECT_EQ(shows("Effects/Sparkle"), std::vector<double>{21.75});
    EXPECT_EQ(hides("Effects/Sparkle"), std::vector<double>{23.5});
    EXPECT_EQ(shows("Effects/Ring"), std::vector<double>{22.25});
    EXPECT_EQ(hides("Effects/Ring"), std::vector<double>{23.0});
    EXPECT_EQ(shows("Effects/Smoke"), std::vector<double>{22.5});
    EXPECT_EQ(hides("Effects/Smoke"), std::vector<double>{24.5});
    EXPECT_EQ(errors(), 0u);
}

TEST(WidgetsPlay, TimelineRepeatsAndPrintsEffectsAtTheirFrame) {
    ts::app::PlayOptions o;
    o.scene = kScenes + "widgets.json";
    o.script = kScenes + "widgets.play";
    auto run = [&o] {
        std::ostringstream out, err;
        std::istringstream in;
        // EXPECT, since ASSERT cannot be used in a lambda that returns a value.
        EXPECT_EQ(ts::app::run_play(o, out, err, in), 0) << err.str();
        return out.str();
    };
    const std::string first = run();
    // The second run starts from new streams, and its whole text must match.
    EXPECT_EQ(first, run());
    // Spacing counts too. The second column is the frame at 120 a second: 24.5 * 120 = 2940.
    for (const char* line : {
             "    1.000      120  anim                 Canvas/Press/ChargeLight                 state=\"Charge Full\"\n",
             "    3.500      420  anim                 Canvas/Press/Lamp                        state=\"Lamp Hold\"\n",
             "   24.500     2940  hide                 Canvas/Effects/Smoke\n"})
        EXPECT_NE(first.find(line), std::string::npos) << line;
    EXPECT_EQ(first.find("log.error"), std::string::npos);
}

}  // namespace
