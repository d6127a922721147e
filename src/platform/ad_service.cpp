/*
 * Simulates an ad service: no ad is fetched, and the configuration decides whether each step
 * succeeds, fails or never answers. Calls are recorded in the engine's trace, and results arrive
 * later as signals through post_after. An ad must be loaded before it can be shown: load sets
 * ready_, show uses it up, a successful display sets on_screen_, and close clears that. Destroying
 * an ad ends all of this for good.
 */
#include "platform/ad_service.h"

#include "platform/engine.h"

namespace ts {

// The match is exact and case-sensitive; any other text gives an empty result, leaving the caller
// to handle it.
std::optional<AdOutcome::Kind> parse_ad_outcome(std::string_view text) {
    if (text == "succeed") return AdOutcome::Kind::Succeed;
    if (text == "fail") return AdOutcome::Kind::Fail;
    if (text == "never") return AdOutcome::Kind::Never;
    return std::nullopt;
}

std::string_view ad_outcome_name(AdOutcome::Kind kind) {
    switch (kind) {
        case AdOutcome::Kind::Succeed: return "succeed";
        case AdOutcome::Kind::Fail: return "fail";
        // The default covers Never and also any value outside the enum, so a name is returned in
        // every case.
        default: return "never";
    }
}

void AdService::validate_integration() {
    engine_.trace().record<EffectKind::AdSelfCheck>("", std::string_view("integration complete (substitute)"));
}

void AdService::initialize(const std::string& app_key, const std::optional<std::string>& user_id,
                           const std::vector<AdFormat>& formats) {
    std::vector<std::int64_t> fmt;
    for (AdFormat f : formats) fmt.push_back(static_cast<int>(f));
    // The key identifies the account: it is checked for presence, never recorded.
    engine_.trace().record<EffectKind::AdInit>("", fmt, user_id ? std::optional<std::string_view>(*user_id) : std::nullopt, !app_key.empty());
    // The outcome is copied now, so a later change to the configuration does not alter an answer
    // already scheduled.
    const AdOutcome o = config_.init;
    if (o.kind == AdOutcome::Kind::Never) return;
    engine_.post_after(o.delay, [this, o] {
        if (o.kind == AdOutcome::Kind::Succeed) {
            engine_.trace().record<EffectKind::AdInitialized>("");
            // The signal passes a pointer to this local, valid only while emit runs; a handler
            // that needs the data later must copy it.
            AdConfiguration cfg;
            initialized.emit(&cfg);
        } else {
            engine_.trace().record<EffectKind::AdInitFailed>("", o.error);
            // The error code tells the stages apart: 1 for initialization, 2 for loading, 3 for
            // showing with no ad ready and 4 for a failed display.
            init_failed.emit(AdError{1, o.error});
        }
    });
}

InterstitialAd& AdService::create_interstitial(const std::string& unit_id) {
    // Each ad is held by its own pointer, so the returned reference stays valid when the vector
    // grows.
    ads_.push_back(std::make_unique<InterstitialAd>(*this, unit_id));
    engine_.trace().record<EffectKind::AdCreate>("", unit_id);
    return *ads_.back();
}

InterstitialAd* AdService::shown() const {
    // Destroyed ads remain in the list and are passed over; if several are on screen, the one
    // created first is returned.
    for (const auto& a : ads_)
        if (a->on_screen_ && !a->destroyed_) return a.get();
    return nullptr;
}

void AdService::close_shown() {
    if (InterstitialAd* a = shown()) a->close();
}

void AdService::click_shown() {
    if (InterstitialAd* a = shown()) a->click();
}

void InterstitialAd::load() {
    if (destroyed_) return;
    Engine& engine = service_.engine_;
    engine.trace().record<EffectKind::AdLoad>("", unit_id_);
    const AdOutcome o = service_.config_.load;
    loading_ = true;
    // With Never, loading_ stays true and no signal follows.
    if (o.kind == AdOutcome::Kind::Never) return;
    std::weak_ptr<bool> alive = alive_;
    engine.post_after(o.delay, [this, alive, o, &engine] {
        // The callback may outlive the ad. The expiry test must come first, because reading
        // destroyed_ touches the ad itself.
        if (alive.expired() || destroyed_) return;
        loading_ = false;
        if (o.kind == AdOutcome::Kind::Succeed) {
            // Set before the signal, so a handler of loaded can call show at once.
            ready_ = true;
            engine.trace().record<EffectKind::AdLoaded>("", unit_id_);
            loaded.emit(AdInfo{unit_id_});
        } else {
            engine.trace().record<EffectKind::AdLoadFailed>("", unit_id_, o.error);
            load_failed.emit(AdError{2, o.error});
        }
    });
}

void InterstitialAd::show(const std::string& placement) {
    if (destroyed_) return;
    Engine& engine = service_.engine_;
    engine.trace().record<EffectKind::AdShow>("", unit_id_, placement);
    if (!ready_) {
        std::weak_ptr<bool> alive = alive_;
        // The failure is posted with zero delay, so it takes the same path through the engine as
        // the other outcomes.
        engine.post_after(0, [this, alive, &engine] {
            if (alive.expired() || destroyed_) return;
            engine.trace().record<EffectKind::AdDisplayFailed>("", unit_id_, std::string_view("no ad is ready"));
            display_failed.emit(AdError{3, "no ad is ready"});
        });
        return;
    }
    // The loaded ad is used up by the request itself: even if the display fails or never answers,
    // another load is needed.
    ready_ = false;
    const AdOutcome o = service_.config_.display;
    if (o.kind == AdOutcome::Kind::Never) return;
    std::weak_ptr<bool> alive = alive_;
    engine.post_after(o.delay, [this, alive, o, &engine] {
        if (alive.expired() || destroyed_) return;
        if (o.kind == AdOutcome::Kind::Succeed) {
            on_screen_ = true;
            engine.trace().record<EffectKind::AdDisplayed>("", unit_id_);
            displayed.emit(AdInfo{unit_id_});
            // A negative close_after turns off automatic closing; the ad then stays up until it is
            // closed or destroyed. Zero still schedules a close.
            if (service_.config_.close_after >= 0) {
                engine.post_after(service_.config_.close_after, [this, alive] {
                    // Only the ad's lifetime needs testing here, since close checks on_screen_ and
                    // destroyed_ itself.
                    if (!alive.expired()) close();
                });
            }
        } else {
            engine.trace().record<EffectKind::AdDisplayFailed>("", unit_id_, o.error);
            display_failed.emit(AdError{4, o.error});
        }
    });
}

void InterstitialAd::close() {
    if (!on_screen_ || destroyed_) return;
    // Cleared before the signal, so a handler that calls close again does nothing.
    on_screen_ = false;
    Engine& engine = service_.engine_;
    engine.trace().record<EffectKind::AdClosed>("", unit_id_);
    closed.emit(AdInfo{unit_id_});
}

void InterstitialAd::click() {
    if (!on_screen_ || destroyed_) return;
    service_.engine_.trace().record<EffectKind::AdClicked>("", unit_id_);
    clicked.emit(AdInfo{unit_id_});
}

void InterstitialAd::destroy() {
    if (destroyed_) return;
    // Pending load and display callbacks test this flag and return without a signal. An ad
    // destroyed while on screen emits no closed signal.
    destroyed_ = true;
    on_screen_ = false;
    ready_ = false;
    service_.engine_.trace().record<EffectKind::AdDestroy>("", unit_id_);
    loaded.disconnect_all();
    load_failed.disconnect_all();
    displayed.disconnect_all();
    display_failed.disconnect_all();
    clicked.disconnect_all();
    closed.disconnect_all();
    info_changed.disconnect_all();
}

}  // namespace ts
