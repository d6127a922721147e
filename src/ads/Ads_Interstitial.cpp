/*
 * Drives one interstitial ad from service start-up to display, mostly through notifications.
 * on_start() subscribes to the service and then initialises it; a success report creates the ad
 * object and requests a load, and the loaded notification shows the ad. Two members gate the
 * steps: interstitialAd is null before creation and after on_disable(), and hasShownAd stops
 * further loads and shows once show() has been called. The operations can therefore be called at
 * any moment, and do nothing beyond a warning when their turn has not come.
 */
#include "ads/Ads_Interstitial.h"

#include "platform/engine.h"

void Ads_Interstitial::bind(ts::Binder<Ads_Interstitial>& b) {
    TS_OPERATION(b, LoadAndShow);
    TS_OPERATION(b, LoadInterstitialAds);
    TS_OPERATION(b, ShowInterstitialAds);
}
TS_REGISTER_COMPONENT(Ads_Interstitial)

namespace {
constexpr const char* kTag = "ads-script: ";
}

void Ads_Interstitial::info(const std::string& text) const { log_info(kTag + text); }

// The service and ad subscriptions below all call their handlers through here, so that each runs
// under the engine's guard with this component and the handler's name attached.
template <class F>
void Ads_Interstitial::handle_notification(const char* name, F&& fn) {
    engine().guard(this, name, std::forward<F>(fn));
}

// A subscription id of 0 means that on_start() never connected it, so there is nothing to
// disconnect.
Ads_Interstitial::~Ads_Interstitial() {
    // Subscriptions last only as long as the component.
    if (initializedSubscription) engine().ads().initialized.disconnect(initializedSubscription);
    if (initFailedSubscription) engine().ads().init_failed.disconnect(initFailedSubscription);
}

void Ads_Interstitial::on_start() {
    ts::SettingsStore& settings = engine().settings();
    // Both identifiers are read once, here. The unit id has to be in place before EnableAds() uses
    // it, which a success report can trigger as soon as initialize() is called.
    appKey = settings.get_string(kAppKeySetting, kDefaultAppKey);
    interstitialAdUnitId = settings.get_string(kInterstitialAdUnitIdSetting, kDefaultInterstitialAdUnitId);

    ts::AdService& ads = engine().ads();
    info("Checking the advertising integration");
    ads.validate_integration();
    info("Advertising engine version: " + ads.engine_version());
    info("Initialising the advertising service");
    // Subscribed before the request, so an early answer is not lost.
    initializedSubscription = ads.initialized.connect(
        [this](const ts::AdConfiguration* configuration) {
            handle_notification("SdkInitializationCompletedEvent", [&] { SdkInitializationCompletedEvent(configuration); });
        },
        handle());
    initFailedSubscription = ads.init_failed.connect(
        [this](const ts::AdError& error) {
            handle_notification("SdkInitializationFailedEvent", [&] { SdkInitializationFailedEvent(error); });
        },
        handle());
    ads.initialize(appKey, std::nullopt, {ts::AdFormat::Rewarded});
    // Unless the service has already answered, interstitialAd is still null, so the load inside
    // only logs its warning. The load that counts then comes from
    // SdkInitializationCompletedEvent().
    LoadAndShow();
}

void Ads_Interstitial::LoadAndShow() {
    LoadInterstitialAds();
    // The target is given by name, so this text has to follow a rename. The late call does no harm
    // after a successful show, because ShowInterstitialAds() checks the state again.
    call_later("ShowInterstitialAds", 3.0);
}

void Ads_Interstitial::SdkInitializationCompletedEvent(const ts::AdConfiguration* configuration) {
    info("SDK Initialized Successfully with config: " + (configuration ? configuration->to_string() : std::string()));
    // The ad object must exist before the load is requested, or LoadInterstitialAds() would only
    // warn and return.
    EnableAds();
    LoadInterstitialAds();
}

void Ads_Interstitial::EnableAds() {
    // A second success report keeps the ad object made on the first.
    if (interstitialAd) return;
    interstitialAd = &engine().ads().create_interstitial(interstitialAdUnitId);
    ts::InterstitialAd& ad = *interstitialAd;
    // The handlers are connected before the caller requests a load, so that its result finds them
    // in place.
    ad.loaded.connect([this](const ts::AdInfo& i) { handle_notification("InterstitialOnAdLoadedEvent", [&] { InterstitialOnAdLoadedEvent(i); }); }, handle());
    ad.load_failed.connect([this](const ts::AdError& e) { handle_notification("InterstitialOnAdLoadFailedEvent", [&] { InterstitialOnAdLoadFailedEvent(e); }); }, handle());
    ad.displayed.connect([this](const ts::AdInfo& i) { handle_notification("InterstitialOnAdDisplayedEvent", [&] { InterstitialOnAdDisplayedEvent(i); }); }, handle());
    ad.display_failed.connect([this](const ts::AdError& e) { handle_notification("InterstitialOnAdDisplayFailedEvent", [&] { InterstitialOnAdDisplayFailedEvent(e); }); }, handle());
    ad.clicked.connect([this](const ts::AdInfo& i) { handle_notification("InterstitialOnAdClickedEvent", [&] { InterstitialOnAdClickedEvent(i); }); }, handle());
    ad.closed.connect([this](const ts::AdInfo& i) { handle_notification("InterstitialOnAdClosedEvent", [&] { InterstitialOnAdClosedEvent(i); }); }, handle());
    ad.info_changed.connect([this](const ts::AdInfo& i) { handle_notification("InterstitialOnAdInfoChangedEvent", [&] { InterstitialOnAdInfoChangedEvent(i); }); }, handle());
}

void Ads_Interstitial::LoadInterstitialAds() {
    if (!interstitialAd) {
        // The message says in Thai that interstitialAd has not been created yet, because the SDK
        // has not finished initialising or is not ready. It also appears for a load requested
        // after on_disable().
        log_warn("interstitialAd ยังไม่ถูกสร้าง! SDK ยังไม่ Init เสร็จหรือยังไม่พร้อมใช้งาน");
        return;
    }
    if (hasShownAd) return;
    info("Loading Interstitial Ad...");
    interstitialAd->load();
}

void Ads_Interstitial::ShowInterstitialAds() {
    if (!interstitialAd) return;
    if (!interstitialAd->is_ready() || hasShownAd) return;
    info("Showing Interstitial Ad...");
    interstitialAd->show();
    // Nothing in this class resets the flag, so show() is not called a second time, even when the
    // display is later reported as failed.
    hasShownAd = true;
}

void Ads_Interstitial::SdkInitializationFailedEvent(const ts::AdError& error) {
    info("SDK Initialization Failed with error: " + error.to_string());
}

void Ads_Interstitial::InterstitialOnAdLoadedEvent(const ts::AdInfo&) {
    info("Interstitial Ad Loaded Successfully.");
    // This is the usual way to the screen; the delayed call from LoadAndShow() then finds
    // hasShownAd set.
    ShowInterstitialAds();
}

// Only logs: a failed load does not request another one.
void Ads_Interstitial::InterstitialOnAdLoadFailedEvent(const ts::AdError& error) {
    info("Failed to Load Interstitial Ad - " + error.to_string());
}

void Ads_Interstitial::InterstitialOnAdDisplayedEvent(const ts::AdInfo&) { info("Interstitial Ad Displayed."); }

void Ads_Interstitial::InterstitialOnAdDisplayFailedEvent(const ts::AdError& error) {
    info("Failed to Display Interstitial Ad - " + error.to_string());
}

void Ads_Interstitial::InterstitialOnAdClickedEvent(const ts::AdInfo&) { info("Interstitial Ad Clicked."); }

void Ads_Interstitial::InterstitialOnAdClosedEvent(const ts::AdInfo&) { info("Interstitial Ad Closed."); }

void Ads_Interstitial::InterstitialOnAdInfoChangedEvent(const ts::AdInfo& adInfo) {
    info("Interstitial Ad Info Changed - " + adInfo.to_string());
}

void Ads_Interstitial::on_disable() {
    if (!interstitialAd) return;
    // Cleared, so the delayed show or a later load never reaches a destroyed object.
    ts::InterstitialAd* ad = interstitialAd;
    // Cleared before destroy() rather than after, so that a handler running during the destruction
    // would already find no ad.
    interstitialAd = nullptr;
    ad->destroy();
}
