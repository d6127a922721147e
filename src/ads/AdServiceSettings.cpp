/*
 * Builds the advertising service's answers once, when the component is created, and hands them
 * over in a single configure() call. on_create() starts from a copy of the service's present
 * configuration and passes each of its three outcomes first through apply_scene_values(), then
 * through apply_settings(), so a settings key wins over the scene. A value that cannot be used is
 * logged and leaves what the earlier step put there. The two operations act on the ad on screen
 * and do not touch the configuration.
 */
#include "ads/AdServiceSettings.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/engine.h"

void AdServiceSettings::bind(ts::Binder<AdServiceSettings>& b) {
    TS_FIELD(b, initOutcome);
    TS_FIELD(b, initDelay);
    TS_FIELD(b, initError);
    TS_FIELD(b, loadOutcome);
    TS_FIELD(b, loadDelay);
    TS_FIELD(b, loadError);
    TS_FIELD(b, displayOutcome);
    TS_FIELD(b, displayDelay);
    TS_FIELD(b, displayError);
    TS_FIELD(b, closeAfter);
    TS_OPERATION(b, CloseShownAd);
    TS_OPERATION(b, ClickShownAd);
}
TS_REGISTER_COMPONENT(AdServiceSettings)

namespace {
// Scene fields are floats: 0.1f is 0.100000001 s, which would land one frame late. Delays
// are taken to the microsecond, as authored.
double seconds(float f) { return std::round(static_cast<double>(f) * 1e6) / 1e6; }
}  // namespace

// Ties one group of scene fields to its settings keys. The strings are references into the
// component, so a Stage must not outlive it; on_create() keeps its three as locals.
struct AdServiceSettings::Stage {
    const char* field;    // "init", "load", "display": prefix of the fields
    const char* setting;  // "Init", "Load", "Display": part of the settings keys
    const std::string& outcome;
    float delay;
    const std::string& error;
};

void AdServiceSettings::on_create() {
    ts::AdServiceConfig config = engine().ads().config();
    const Stage stages[] = {
        {"init", "Init", initOutcome, initDelay, initError},
        {"load", "Load", loadOutcome, loadDelay, loadError},
        {"display", "Display", displayOutcome, displayDelay, displayError},
    };
    // Same order as stages: the loop pairs the two arrays by index.
    ts::AdOutcome* outcomes[] = {&config.init, &config.load, &config.display};
    for (int i = 0; i < 3; ++i) {
        apply_scene_values(stages[i], *outcomes[i]);
        apply_settings(stages[i], *outcomes[i]);
    }
    // A negative value passes through with its meaning intact: -1 rounds to -1000000 microseconds
    // and comes back as -1.
    config.close_after = seconds(closeAfter);
    double close = 0;
    if (read_seconds("AdCloseAfter", close)) config.close_after = close;
    engine().ads().configure(std::move(config));
}

void AdServiceSettings::CloseShownAd() { engine().ads().close_shown(); }

void AdServiceSettings::ClickShownAd() { engine().ads().click_shown(); }

void AdServiceSettings::apply_scene_values(const Stage& s, ts::AdOutcome& out) const {
    if (auto kind = ts::parse_ad_outcome(s.outcome)) {
        out.kind = *kind;
    } else {
        log_warn(describe() + ": " + s.field + "Outcome \"" + s.outcome + "\" is not succeed, fail or never; keeping " +
                 std::string(ts::ad_outcome_name(out.kind)));
    }
    if (std::isfinite(s.delay) && s.delay >= 0) {
        // For 0.1f the product is about 100000.0015, which rounds to 100000 and gives 0.1.
        out.delay = seconds(s.delay);
    } else {
        log_warn(describe() + ": " + s.field + "Delay must be 0 or more seconds");
    }
    out.error = s.error;
}

void AdServiceSettings::apply_settings(const Stage& s, ts::AdOutcome& out) const {
    const ts::SettingsStore& settings = engine().settings();
    // A setting of "Load" leads to the keys AdLoadOutcome, AdLoadDelay and AdLoadError.
    const std::string prefix = std::string("Ad") + s.setting;
    if (settings.has_key(prefix + "Outcome")) {
        const std::string text = settings.get_string(prefix + "Outcome", "");
        if (auto kind = ts::parse_ad_outcome(text)) {
            out.kind = *kind;
        } else {
            log_warn("setting " + prefix + "Outcome \"" + text + "\" is not succeed, fail or never; ignored");
        }
    }
    double delay = 0;
    if (read_seconds(prefix + "Delay", delay)) out.delay = delay;
    if (settings.has_key(prefix + "Error")) out.error = settings.get_string(prefix + "Error", out.error);
}

// Seconds under `key`, as an integer or as a text such as "0.5". False when the key is
// absent or its value unusable (which is logged).
bool AdServiceSettings::read_seconds(const std::string& key, double& out) const {
    const ts::SettingsStore& settings = engine().settings();
    if (!settings.has_key(key)) return false;
    // The smallest 64-bit integer serves as the mark for "no integer here", so that stored values
    // such as 0 and -1 still count as numbers.
    constexpr std::int64_t kNoInt = std::numeric_limits<std::int64_t>::min();
    double value = std::numeric_limits<double>::quiet_NaN();
    if (std::int64_t i = settings.get_int(key, kNoInt); i != kNoInt) {
        value = static_cast<double>(i);
    } else {
        const std::string text = settings.get_string(key, "");
        double parsed = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
        // The whole text has to be used up: "0.5" is taken, while "0.5s" stops before the end,
        // leaves value as NaN and is refused below.
        if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) value = parsed;
    }
    // Only closing may be negative: it means the person closes the ad.
    const bool negative_ok = key == "AdCloseAfter";
    // from_chars also reads "inf" and "nan", so finiteness is checked here for parsed text too.
    if (!std::isfinite(value) || (value < 0 && !negative_ok)) {
        log_warn("setting " + key + " is not a number of seconds; ignored");
        return false;
    }
    out = value;
    return true;
}
