#pragma once
// At most one interstitial advertisement per scene: initialises the advertising service
// when it starts, creates the ad object once the service is ready, loads an ad and shows
// it as soon as it has loaded, with a second attempt 3 seconds after the start.
#include <string>

#include "platform/ad_service.h"
#include "platform/binder.h"

class Ads_Interstitial : public ts::Component {
    TS_COMPONENT(Ads_Interstitial)
public:
    ~Ads_Interstitial() override;

    void LoadAndShow();
    void LoadInterstitialAds();
    void ShowInterstitialAds();

    void on_start() override;
    void on_disable() override;

    // Settings-store keys of the deployment identifiers, and their placeholders.
    static constexpr const char* kAppKeySetting = "AdAppKey";
    static constexpr const char* kInterstitialAdUnitIdSetting = "AdInterstitialAdUnitId";
    static constexpr const char* kDefaultAppKey = "a0b1c2d3e";
    static constexpr const char* kDefaultInterstitialAdUnitId = "testinterstitial";

private:
    ts::InterstitialAd* interstitialAd = nullptr;  // cleared once destroyed
    bool hasShownAd = false;
    std::string appKey = kDefaultAppKey;
    std::string interstitialAdUnitId = kDefaultInterstitialAdUnitId;

    void EnableAds();
    void SdkInitializationCompletedEvent(const ts::AdConfiguration* configuration);
    void SdkInitializationFailedEvent(const ts::AdError& error);
    void InterstitialOnAdLoadedEvent(const ts::AdInfo& adInfo);
    void InterstitialOnAdLoadFailedEvent(const ts::AdError& error);
    void InterstitialOnAdDisplayedEvent(const ts::AdInfo& adInfo);
    void InterstitialOnAdDisplayFailedEvent(const ts::AdError& error);
    void InterstitialOnAdClickedEvent(const ts::AdInfo& adInfo);
    void InterstitialOnAdClosedEvent(const ts::AdInfo& adInfo);
    void InterstitialOnAdInfoChangedEvent(const ts::AdInfo& adInfo);

    void info(const std::string& text) const;
    // Runs a notification handler as an entry point of this component.
    template <class F>
    void handle_notification(const char* name, F&& fn);

    int initializedSubscription = 0;
    int initFailedSubscription = 0;
};
