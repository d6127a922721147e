// Service outcomes set from the scene's AdServiceSettings and overridden by settings keys.
#include "ads/AdServiceSettings.h"
#include "ads/Ads_Interstitial.h"
#include "support/scene_fixture.h"

namespace {

using Kind = ts::AdOutcome::Kind;
using ts::testing::SceneTest;

// The component sits on AdConfig before the scene starts, so each test can still edit its fields
// and the settings store. start() then turns both into the service configuration that config()
// reads back.
class AdServiceSettingsTest : public SceneTest {
protected:
    AdServiceSettingsTest() { settings = &add<AdServiceSettings>("AdConfig"); }
    const ts::AdServiceConfig& config() { return engine.ads().config(); }
    AdServiceSettings* settings;
};

TEST_F(AdServiceSettingsTest, SceneValuesConfigureTheServiceWhenCreated) {
    settings->initOutcome = "fail";
    settings->initDelay = 0.25f;
    settings->initError = "offline";
    settings->loadOutcome = "never";
    // Zero is a usable delay and must reach the service as 0; only values below zero are refused.
    settings->displayDelay = 0;
    settings->closeAfter = 2;
    start();  // creation hooks: configured before any start hook asks the service
    EXPECT_EQ(config().init.kind, Kind::Fail);
    EXPECT_DOUBLE_EQ(config().init.delay, 0.25);
    EXPECT_EQ(config().init.error, "offline");
    EXPECT_EQ(config().load.kind, Kind::Never);
    EXPECT_EQ(config().display.kind, Kind::Succeed);
    EXPECT_DOUBLE_EQ(config().display.delay, 0);
    EXPECT_DOUBLE_EQ(config().close_after, 2);
    // A usable set of values must configure the service silently, so even an info line would fail
    // here.
    EXPECT_TRUE(log_lines().empty());
}

TEST_F(AdServiceSettingsTest, SettingsKeysOverrideTheScene) {
    // The scene and the AdLoadOutcome key below disagree on purpose: ending with Succeed shows
    // that the key wins.
    settings->loadOutcome = "never";
    ts::SettingsStore& s = engine.settings();
    s.set_string("AdInitOutcome", "fail");
    s.set_string("AdInitError", "account suspended");
    s.set_string("AdLoadOutcome", "succeed");
    s.set_string("AdLoadDelay", "0.25");
    // Delays are accepted both as a stored integer, as here, and as text holding a number, as in
    // "0.25" above.
    s.set_int("AdDisplayDelay", 2);
    s.set_string("AdDisplayOutcome", "fail");
    s.set_string("AdCloseAfter", "1.5");
    start();
    EXPECT_EQ(config().init.kind, Kind::Fail);
    EXPECT_EQ(config().init.error, "account suspended");
    EXPECT_DOUBLE_EQ(config().init.delay, 0.5);  // from the scene
    EXPECT_EQ(config().load.kind, Kind::Succeed);
    EXPECT_DOUBLE_EQ(config().load.delay, 0.25);
    EXPECT_EQ(config().display.kind, Kind::Fail);
    EXPECT_DOUBLE_EQ(config().display.delay, 2);
    EXPECT_DOUBLE_EQ(config().close_after, 1.5);
}

// One spoiled value for each row: set puts it in the component or in the store, and warning is the
// entire message expected, compared exactly.
struct BadValue {
    const char* name;
    std::function<void(AdServiceSettings&, ts::SettingsStore&)> set;
    const char* warning;
};

TEST_F(AdServiceSettingsTest, UnusableValuesAreReportedAndLeaveTheRestAlone) {
    const BadValue cases[] = {
        {"unknown outcome in the scene", [](AdServiceSettings& a, ts::SettingsStore&) { a.initOutcome = "maybe"; },
         "AdServiceSettings on AdConfig: initOutcome \"maybe\" is not succeed, fail or never; keeping succeed"},
        {"negative delay in the scene", [](AdServiceSettings& a, ts::SettingsStore&) { a.loadDelay = -1; },
         "AdServiceSettings on AdConfig: loadDelay must be 0 or more seconds"},
        {"unknown outcome setting", [](AdServiceSettings&, ts::SettingsStore& s) { s.set_string("AdDisplayOutcome", "Succeed"); },
         "setting AdDisplayOutcome \"Succeed\" is not succeed, fail or never; ignored"},
        {"delay setting not a number", [](AdServiceSettings&, ts::SettingsStore& s) { s.set_string("AdInitDelay", "soon"); },
         "setting AdInitDelay is not a number of seconds; ignored"},
        {"negative delay setting", [](AdServiceSettings&, ts::SettingsStore& s) { s.set_int("AdLoadDelay", -3); },
         "setting AdLoadDelay is not a number of seconds; ignored"},
        {"delay setting with trailing text", [](AdServiceSettings&, ts::SettingsStore& s) { s.set_string("AdInitDelay", "1s"); },
         "setting AdInitDelay is not a number of seconds; ignored"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets an engine of its own, because a bad key left in a shared store would
        // raise its warning again in the next case.
        ts::Engine e;
        // The recorder is attached before start_scene(), since the warning is logged while the
        // scene starts.
        ts::TraceRecorder rec(e.trace());
        auto& a = e.new_scene("test").create_path("AdConfig").add_component<AdServiceSettings>();
        c.set(a, e.settings());
        e.start_scene();
        auto warnings = rec.of(ts::EffectKind::LogWarn);
        // Exactly one warning: a bad value is neither reported twice nor followed by complaints
        // about other fields. It is an assertion because the next line reads the first element.
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].text("message"), c.warning);
        // A spoiled value falls back to its default and the untouched ones stay at theirs, so one
        // comparison with a default configuration covers both. A loadDelay of -1, for instance,
        // must leave the default load delay in place.
        const ts::AdServiceConfig defaults;
        EXPECT_EQ(e.ads().config().init.kind, defaults.init.kind);
        EXPECT_DOUBLE_EQ(e.ads().config().init.delay, defaults.init.delay);
        EXPECT_DOUBLE_EQ(e.ads().config().load.delay, defaults.load.delay);
        EXPECT_EQ(e.ads().config().display.kind, defaults.display.kind);
    }
}

TEST_F(AdServiceSettingsTest, TheAdComponentFollowsTheConfiguredOutcomes) {
    settings->initDelay = 0.25f;
    settings->loadDelay = 0.5f;
    settings->closeAfter = 1;
    add<Ads_Interstitial>("Ads");
    start();
    // Each stage starts when the previous one answers: initialised at 0.25, loaded at 0.25 + 0.5 =
    // 0.75, displayed at 0.75 + 0.1 = 0.85, closed at 0.85 + 1 = 1.85. Running to 4 s also passes
    // the component's show at 3 s, and the single-entry lists below prove that it adds no second
    // ad.
    run_until(4);
    EXPECT_EQ(times("ad.initialized", ""), std::vector<double>{0.25});
    EXPECT_EQ(times("ad.loaded", ""), std::vector<double>{0.75});
    EXPECT_EQ(times("ad.displayed", ""), std::vector<double>{0.85});
    EXPECT_EQ(times("ad.closed", ""), std::vector<double>{1.85});
}

TEST_F(AdServiceSettingsTest, ScriptsCloseAndTapTheAdOnScreenForThePerson) {
    add<Ads_Interstitial>("Ads");
    start();
    call(*settings, "CloseShownAd");  // nothing on screen yet
    run_until(2);
    // The tap comes before the close, as it needs an ad on screen.
    call(*settings, "ClickShownAd");
    call(*settings, "CloseShownAd");
    call(*settings, "CloseShownAd");  // closed already
    EXPECT_EQ(times("ad.clicked", ""), std::vector<double>{2.0});
    // One entry for three close calls: the one before the ad appeared and the one after it had
    // closed leave no effect.
    EXPECT_EQ(times("ad.closed", ""), std::vector<double>{2.0});
    auto info = log_lines("info");
    // Only the last two lines are compared, so the start-up lines don't matter. A line logged by
    // the extra close would push the tap out of this pair and fail the test.
    EXPECT_EQ(std::vector<std::string>(info.end() - 2, info.end()),
              (std::vector<std::string>{"ads-script: Interstitial Ad Clicked.", "ads-script: Interstitial Ad Closed."}));
}

}  // namespace
