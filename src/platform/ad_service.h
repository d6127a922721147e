#pragma once
// The advertising mediation service, as a documented substitute: initialisation, ad
// loads and displays succeed, fail with a text, or never answer, after configured
// delays. Every notification reaches its subscribers on the engine thread, in a later
// frame than the request that causes it. The application key is never recorded.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/signal.h"

namespace ts {

class Engine;

struct AdOutcome {
    enum class Kind { Succeed, Fail, Never };
    Kind kind = Kind::Succeed;
    double delay = 0.5;  // seconds of game time
    std::string error = "no fill";
};

// "succeed", "fail", "never"; nothing for any other text.
std::optional<AdOutcome::Kind> parse_ad_outcome(std::string_view text);
std::string_view ad_outcome_name(AdOutcome::Kind kind);

struct AdServiceConfig {
    AdOutcome init{AdOutcome::Kind::Succeed, 0.5, "initialisation failed"};
    AdOutcome load{AdOutcome::Kind::Succeed, 1.0, "no fill"};
    AdOutcome display{AdOutcome::Kind::Succeed, 0.1, "display failed"};
    // Seconds after display that the person closes the ad; negative: only close_shown().
    double close_after = -1;
};

// Ad formats of the service's enumeration.
enum class AdFormat { Banner = 0, Interstitial = 1, Rewarded = 2 };

struct AdInfo {
    std::string unit_id;
    std::string network = "substitute";
    std::string to_string() const { return "AdInfo(unit=" + unit_id + ", network=" + network + ")"; }
};
struct AdError {
    int code = 0;
    std::string message;
    std::string to_string() const { return "AdError(code=" + std::to_string(code) + ", message=" + message + ")"; }
};
struct AdConfiguration {
    std::string to_string() const { return "SdkConfiguration(substitute, test mode)"; }
};

class AdService;

class InterstitialAd {
public:
    InterstitialAd(AdService& service, std::string unit_id) : service_(service), unit_id_(std::move(unit_id)) {}

    Signal<const AdInfo&> loaded;
    Signal<const AdError&> load_failed;
    Signal<const AdInfo&> displayed;
    Signal<const AdError&> display_failed;
    Signal<const AdInfo&> clicked;
    Signal<const AdInfo&> closed;
    Signal<const AdInfo&> info_changed;

    void load();
    bool is_ready() const { return ready_ && !destroyed_; }
    void show(const std::string& placement = {});
    void destroy();
    bool destroyed() const { return destroyed_; }
    bool on_screen() const { return on_screen_; }
    const std::string& unit_id() const { return unit_id_; }

private:
    friend class AdService;
    void close();
    void click();
    AdService& service_;
    std::string unit_id_;
    bool ready_ = false;
    bool loading_ = false;
    bool on_screen_ = false;
    bool destroyed_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class AdService {
public:
    explicit AdService(Engine& engine) : engine_(engine) {}
    void configure(AdServiceConfig c) { config_ = std::move(c); }
    const AdServiceConfig& config() const { return config_; }

    void validate_integration();
    std::string engine_version() const { return "toysim-ads-substitute 1.0"; }
    // The outcome arrives later as `initialized` or `init_failed`.
    void initialize(const std::string& app_key, const std::optional<std::string>& user_id, const std::vector<AdFormat>& formats);
    Signal<const AdConfiguration*> initialized;
    Signal<const AdError&> init_failed;

    InterstitialAd& create_interstitial(const std::string& unit_id);
    // The person closes, or taps, the ad on screen (the page's overlay).
    void close_shown();
    void click_shown();
    InterstitialAd* shown() const;

private:
    friend class InterstitialAd;
    Engine& engine_;
    AdServiceConfig config_;
    std::vector<std::unique_ptr<InterstitialAd>> ads_;
};

}  // namespace ts
