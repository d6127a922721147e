#pragma once
// Sets how the engine's advertising service answers: for initialisation, ad loads and
// displays, "succeed", "fail" (with an error text) or "never", after a delay in seconds,
// and when the person closes a shown ad. The scene's values apply first, then any
// settings-store keys (docs/ads.md) over them; all of it in the creation hook, so it is
// in place before any component starts and asks the service for anything. Scripts stand
// in for the person through CloseShownAd and ClickShownAd.
#include <string>

#include "platform/ad_service.h"
#include "platform/binder.h"

class AdServiceSettings : public ts::Component {
    TS_COMPONENT(AdServiceSettings)
public:
    std::string initOutcome = "succeed";
    float initDelay = 0.5f;
    std::string initError = "initialisation failed";
    std::string loadOutcome = "succeed";
    float loadDelay = 1.0f;
    std::string loadError = "no fill";
    std::string displayOutcome = "succeed";
    float displayDelay = 0.1f;
    std::string displayError = "display failed";
    float closeAfter = -1;  // negative: the ad stays until the person closes it

    // The person closes, or taps, the ad on screen; nothing when none is shown.
    void CloseShownAd();
    void ClickShownAd();

    void on_create() override;

private:
    struct Stage;
    void apply_scene_values(const Stage& s, ts::AdOutcome& out) const;
    void apply_settings(const Stage& s, ts::AdOutcome& out) const;
    bool read_seconds(const std::string& key, double& out) const;
};
