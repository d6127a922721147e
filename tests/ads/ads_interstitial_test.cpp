// The interstitial advertisement against the substitute service: the usual run, each
// stage failing or never answering, late loads, reloads, a component that goes away
// mid-flow, and the deployment identifiers.
#include "ads/Ads_Interstitial.h"
#include "support/scene_fixture.h"

namespace {

using ts::AdOutcome;
using ts::testing::SceneTest;

// What the component logs when a show is asked for and it has no ad object: at the start, before
// the service has answered, and again once hiding has made it forget its ad. Compared character by
// character.
constexpr const char* kThai = "interstitialAd ยังไม่ถูกสร้าง! SDK ยังไม่ Init เสร็จหรือยังไม่พร้อมใช้งาน";

// Logged at time 0 whatever the service is set to answer, so every expected log begins with these
// four lines.
const std::vector<std::string> kStartLines = {
    "0.000 info ads-script: Checking the advertising integration",
    "0.000 info ads-script: Advertising engine version: toysim-ads-substitute 1.0",
    "0.000 info ads-script: Initialising the advertising service",
    std::string("0.000 warn ") + kThai,
};

std::vector<std::string> with_start(std::vector<std::string> rest) {
    std::vector<std::string> all = kStartLines;
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

class AdsTest : public SceneTest {
protected:
    // Added but not started, so a test can still configure the service or write settings before
    // start(). The pointer is no longer valid once a test destroys the object.
    AdsTest() { ads = &add<Ads_Interstitial>("Ads"); }

    // "1.500 info ads-script: ..." for every log line of the component.
    std::vector<std::string> ad_log() const {
        std::vector<std::string> out;
        for (const auto& e : effects()) {
            // Other objects' logs and the service's own effects are left out, so comparing the
            // whole list also catches a line too many.
            if (!is_log(e.kind) || e.target != "Ads") continue;
            char t[16];
            std::snprintf(t, sizeof t, "%.3f", e.time);
            out.push_back(std::string(t) + " " + e.text("level") + " " + e.text("message"));
        }
        return out;
    }
    std::vector<double> at(const char* kind) const {
        std::vector<double> out;
        // Rounded to the millisecond, because frame times add up with small errors: 1.5999999
        // becomes 1.6 and equals the literal in a test.
        for (const auto& e : effects(kind)) out.push_back(std::round(e.time * 1000) / 1000);
        return out;
    }

    Ads_Interstitial* ads;
};

struct FlowCase {
    const char* name;
    ts::AdServiceConfig config;
    std::vector<std::string> log;  // after the start lines
    std::vector<double> shows;     // times of show requests to the service
};

// By default the display succeeds 0.1 s after the show request and nobody closes the ad. With a
// close_after of 2.0, an ad shown at 1.5 is displayed at 1.6 and closed at 3.6.
ts::AdServiceConfig config(AdOutcome init, AdOutcome load, AdOutcome display = {AdOutcome::Kind::Succeed, 0.1, "display failed"},
                           double close_after = -1) {
    return ts::AdServiceConfig{init, load, display, close_after};
}
// Each delay counts from its own request: initialised at 0.5, loaded 1.0 later at 1.5. The text is
// the failure's message and does not appear when the outcome succeeds.
const AdOutcome kInitOk{AdOutcome::Kind::Succeed, 0.5, "initialisation failed"};
const AdOutcome kLoadOk{AdOutcome::Kind::Succeed, 1.0, "no fill"};
const std::string kInitialized = "0.500 info ads-script: SDK Initialized Successfully with config: SdkConfiguration(substitute, test mode)";
const std::string kLoading = "0.500 info ads-script: Loading Interstitial Ad...";

class AdsFlowTest : public AdsTest, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(AdsFlowTest, LogsAndShowsAsTheServiceAnswers) {
    // Configured before start(), which sends the initialisation request.
    engine.ads().configure(GetParam().config);
    start();
    // Eight seconds lie well past the 3-s show and the latest expected line, at 4.6, so a late
    // second attempt would be seen.
    run_until(8);
    EXPECT_EQ(ad_log(), with_start(GetParam().log));
    EXPECT_EQ(at("ad.show"), GetParam().shows);
    EXPECT_EQ(errors(), 0u);
    // Initialised once, asking for the rewarded format alone, with the key present.
    auto init = effects("ad.init");
    // An ASSERT, because the lines below index the first element.
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(init[0].get("formats")->to_json(), "[2]");
    EXPECT_TRUE(init[0].get("user")->is_null());
    EXPECT_EQ(*init[0].get("key_given"), ts::Value(true));
}

// The expected times are sums of the delays. A load of 4.0 after an initialisation at 0.5 ends at
// 4.5, so the 3-s show finds nothing loaded and the ad shows on loading. Initialised at 3.5, the
// ad loads at 4.5 as well. When it was shown at 1.5, the 3-s show must add no second request. The
// names become part of the test names, so they must be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, AdsFlowTest,
    ::testing::Values(
        FlowCase{"LoadedWithinThreeSecondsShowsAtOnce", config(kInitOk, kLoadOk),
                 {kInitialized, kLoading, "1.500 info ads-script: Interstitial Ad Loaded Successfully.",
                  "1.500 info ads-script: Showing Interstitial Ad...", "1.600 info ads-script: Interstitial Ad Displayed."},
                 {1.5}},
        FlowCase{"LoadedAfterThreeSecondsShowsWhenLoaded", config(kInitOk, {AdOutcome::Kind::Succeed, 4.0, ""}),
                 {kInitialized, kLoading, "4.500 info ads-script: Interstitial Ad Loaded Successfully.",
                  "4.500 info ads-script: Showing Interstitial Ad...", "4.600 info ads-script: Interstitial Ad Displayed."},
                 {4.5}},
        FlowCase{"InitialisationFails", config({AdOutcome::Kind::Fail, 0.5, "bad key"}, kLoadOk),
                 {"0.500 info ads-script: SDK Initialization Failed with error: AdError(code=1, message=bad key)"},
                 {}},
        FlowCase{"InitialisationNeverAnswers", config({AdOutcome::Kind::Never, 0.5, ""}, kLoadOk), {}, {}},
        FlowCase{"InitialisedAfterTheThreeSecondShow", config({AdOutcome::Kind::Succeed, 3.5, ""}, kLoadOk),
                 {"3.500 info ads-script: SDK Initialized Successfully with config: SdkConfiguration(substitute, test mode)",
                  "3.500 info ads-script: Loading Interstitial Ad...",
                  "4.500 info ads-script: Interstitial Ad Loaded Successfully.",
                  "4.500 info ads-script: Showing Interstitial Ad...", "4.600 info ads-script: Interstitial Ad Displayed."},
                 {4.5}},
        FlowCase{"LoadFailsWithoutRetry", config(kInitOk, {AdOutcome::Kind::Fail, 1.0, "no fill"}),
                 {kInitialized, kLoading, "1.500 info ads-script: Failed to Load Interstitial Ad - AdError(code=2, message=no fill)"},
                 {}},
        FlowCase{"LoadNeverAnswers", config(kInitOk, {AdOutcome::Kind::Never, 1.0, ""}), {kInitialized, kLoading}, {}},
        FlowCase{"DisplayFailsWithoutASecondAttempt", config(kInitOk, kLoadOk, {AdOutcome::Kind::Fail, 0.1, "no window"}),
                 {kInitialized, kLoading, "1.500 info ads-script: Interstitial Ad Loaded Successfully.",
                  "1.500 info ads-script: Showing Interstitial Ad...",
                  "1.600 info ads-script: Failed to Display Interstitial Ad - AdError(code=4, message=no window)"},
                 {1.5}},
        FlowCase{"ClosedByThePerson", config(kInitOk, kLoadOk, {AdOutcome::Kind::Succeed, 0.1, ""}, 2.0),
                 {kInitialized, kLoading, "1.500 info ads-script: Interstitial Ad Loaded Successfully.",
                  "1.500 info ads-script: Showing Interstitial Ad...", "1.600 info ads-script: Interstitial Ad Displayed.",
                  "3.600 info ads-script: Interstitial Ad Closed."},
                 {1.5}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdsTest, AfterAnAdWasShownLoadAndShowDoesNothing) {
    start();
    run_until(2);
    // The ad is on screen at 2 s. Both calls log at once, without a frame in between, which puts
    // the click at lines - 2 and the close last.
    engine.ads().click_shown();
    engine.ads().close_shown();
    EXPECT_EQ(ad_log().back(), "2.000 info ads-script: Interstitial Ad Closed.");
    const std::size_t lines = ad_log().size();
    call(*ads, "LoadAndShow");
    // Also runs past the 3-s show, so neither that nor the call above may load or show again.
    run_until(8);
    EXPECT_EQ(ad_log().size(), lines);
    EXPECT_EQ(ad_log()[lines - 2], "2.000 info ads-script: Interstitial Ad Clicked.");
    EXPECT_EQ(at("ad.load").size(), 1u);
    EXPECT_EQ(at("ad.show").size(), 1u);
}

TEST_F(AdsTest, ASecondInitialisationSuccessKeepsTheFirstAdObject) {
    start();
    run_until(0.6);
    // The component is still subscribed, so it hears this success too. Two ad.initialized against
    // one ad.create prove that it did not make a second ad object.
    engine.ads().initialize("a0b1c2d3e", std::nullopt, {ts::AdFormat::Rewarded});  // another scene's request
    run_until(8);
    EXPECT_EQ(effects("ad.initialized").size(), 2u);
    EXPECT_EQ(effects("ad.create").size(), 1u);
    EXPECT_EQ(at("ad.show").size(), 1u);
}

TEST_F(AdsTest, HiddenMidFlowDestroysTheAdAndForgetsIt) {
    start();
    run_until(1.0);  // initialised, load under way
    // The ad is destroyed within the call itself: the next line finds the effect at 1.0 with no
    // frame run since.
    find("Ads")->hide();
    EXPECT_EQ(at("ad.destroy"), std::vector<double>{1.0});
    run_until(4);  // the 3-s show is still delivered while hidden, and finds no ad
    EXPECT_TRUE(effects("ad.loaded").empty());
    // Called directly, so it runs although the object is hidden. It must warn and not start
    // another load, which the single ad.load below confirms.
    call(*ads, "LoadAndShow");
    EXPECT_EQ(ad_log().back(), std::string("4.000 warn ") + kThai);
    run_until(8);
    EXPECT_EQ(at("ad.load").size(), 1u);
    EXPECT_TRUE(effects("ad.show").empty());
    EXPECT_EQ(errors(), 0u);
}

TEST_F(AdsTest, DestroyedBeforeTheDelayedShowNothingReachesIt) {
    // The success is put off to 2.0, so that the object goes at 1.0 with both the answer and the
    // 3-s show still to come.
    engine.ads().configure(config({AdOutcome::Kind::Succeed, 2.0, ""}, kLoadOk));
    start();
    run_until(1.0);  // initialisation still pending
    engine.destroy(*find("Ads"));
    // Lets the destruction take effect before the subscriptions are counted.
    run_until(1.1);
    EXPECT_EQ(engine.ads().initialized.size(), 0u);  // unsubscribed as it went
    EXPECT_EQ(engine.ads().init_failed.size(), 0u);
    run_until(8);  // the success report, the 3-s show: neither reaches it
    // The service still reports its success; only the component no longer hears it, so no ad is
    // created and no line follows the start lines.
    EXPECT_EQ(effects("ad.initialized").size(), 1u);
    EXPECT_TRUE(effects("ad.create").empty());
    EXPECT_EQ(ad_log().size(), kStartLines.size());
    // The delayed show must have been taken out of the scheduler, not merely ignored when due.
    EXPECT_EQ(engine.scheduler().pending_calls(), 0u);
    EXPECT_EQ(errors(), 0u);
}

TEST_F(AdsTest, DestroyedWithAnAdOnScreenDestroysTheAd) {
    start();
    // By now the ad is displayed, unlike in the test above, where none had been created.
    run_until(2);
    engine.destroy(*find("Ads"));
    run_until(2.1);
    EXPECT_EQ(effects("ad.destroy").size(), 1u);
    engine.ads().close_shown();  // nothing is on screen any more
    run_until(8);
    EXPECT_TRUE(effects("ad.closed").empty());
    EXPECT_EQ(errors(), 0u);
}

TEST_F(AdsTest, DeploymentIdentifiersComeFromSettingsAndTheKeyIsNeverRecorded) {
    const std::string key = "f00dfacec";
    engine.settings().set_string(Ads_Interstitial::kAppKeySetting, key);
    engine.settings().set_string(Ads_Interstitial::kInterstitialAdUnitIdSetting, "k3y0unit5tage001");
    // Drops what was recorded so far, so that the set_string calls above cannot put the key among
    // the effects searched below.
    recorder.clear();
    start();
    run_until(3);
    ASSERT_EQ(effects("ad.create").size(), 1u);
    EXPECT_EQ(effects("ad.create")[0].text("unit"), "k3y0unit5tage001");
    EXPECT_EQ(*effects("ad.init")[0].get("key_given"), ts::Value(true));
    // Looks through every value of every effect as JSON text, so the key is found even inside a
    // longer string or a nested value.
    for (const auto& e : effects())
        for (const auto& [k, v] : e.values()) EXPECT_EQ(v.to_json().find(key), std::string::npos) << e.kind;
}

TEST_F(AdsTest, PlaceholderIdentifiersHaveTheDeploymentForm) {
    const std::string key = Ads_Interstitial::kDefaultAppKey;
    const std::string unit = Ads_Interstitial::kDefaultInterstitialAdUnitId;
    EXPECT_EQ(key.size(), 9u);
    // npos means that no character outside the set was found.
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(unit.size(), 16u);
    EXPECT_EQ(unit.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos);
    // No setting is written here, so the created ad must carry the default unit.
    start();
    run_until(1);
    EXPECT_EQ(effects("ad.create")[0].text("unit"), unit);
}

// One scene with the ad component, loaded and reloaded through the build list.
class AdsReloadTest : public SceneTest {
protected:
    AdsReloadTest() {
        engine.scenes().set_build_list({"Gadget"});
        // Called for each load and builds a new scene, so the second load gets a new component
        // that remembers nothing of the first ad.
        engine.scenes().set_source([](ts::Engine& e, const std::string& name) {
            auto s = std::make_unique<ts::Scene>(e, name);
            s->create_path("Ads").add_component<Ads_Interstitial>();
            return s;
        });
    }
};

TEST_F(AdsReloadTest, EachLoadRunsTheWholeFlowAgainAndShowsOneMoreAd) {
    engine.scenes().load("Gadget");
    run_until(2);
    engine.ads().close_shown();
    auto& first = *engine.find_component<Ads_Interstitial>();
    // Must come before the reload, which unloads the scene that `first` belongs to.
    call(first, "LoadAndShow");  // shown already: nothing more in this scene
    engine.scenes().load("Gadget");
    run_until(10);
    EXPECT_EQ(effects("ad.init").size(), 2u);
    EXPECT_EQ(effects("ad.create").size(), 2u);
    // One and not two, as the second scene is still loaded at the end and keeps its ad.
    EXPECT_EQ(effects("ad.destroy").size(), 1u);  // the first scene's, at its unload
    EXPECT_EQ(effects("ad.show").size(), 2u);
    EXPECT_EQ(effects("ad.displayed").size(), 2u);
    EXPECT_EQ(errors(), 0u);
}

}  // namespace
