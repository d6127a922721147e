#include "support/scene_fixture.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/button.h"
#include "platform/image.h"
#include "platform/sound_source.h"

namespace ts::testing {

// Text values are written bare and all others as JSON, so a string payload shows no quotes.
std::string format_line(const Effect& e) {
    char t[32];
    std::snprintf(t, sizeof t, "%.3f", e.time);
    std::string s = std::string(t) + " " + std::string(name(e.kind)) + " " + e.target;
    for (const auto& [k, v] : e.values()) s += " " + k + "=" + (v.is_string() ? v.as_string() : v.to_json());
    return s;
}

std::optional<EffectKind> kind_named(std::string_view name) {
    const std::optional<EffectKind> k = find_effect_kind(name);
    if (!k) ADD_FAILURE() << "no effect kind is named \"" << name << "\"";
    return k;
}

std::vector<Effect> SceneTest::effects(std::string_view kind, std::string_view target) const {
    const std::optional<EffectKind> k = kind_named(kind);
    return k ? recorder.of(*k, target) : std::vector<Effect>{};
}

std::vector<std::string> SceneTest::lines(std::vector<std::string> kinds) const {
    std::array<bool, kEffectKindCount> want{};
    // With no kinds given every kind but the logs starts out wanted; otherwise all start unwanted
    // and the loop below switches some on.
    for (std::size_t i = 0; i < kEffectKindCount; ++i) want[i] = kinds.empty() && !is_log(static_cast<EffectKind>(i));
    for (const auto& k : kinds) {
        // Only an entry ending in a dot is a prefix; anything else must be a full kind name. The
        // empty test comes first because back() needs at least one character.
        if (k.empty() || k.back() != '.') {
            if (const auto kind = kind_named(k)) want[static_cast<std::size_t>(*kind)] = true;
            continue;
        }
        bool any = false;
        for (std::size_t i = 0; i < kEffectKindCount; ++i)
            if (kEffectKindNames[i].starts_with(k)) want[i] = any = true;
        // A prefix that selects nothing fails the test, since the empty result could otherwise
        // satisfy a test that expects no lines.
        if (!any) ADD_FAILURE() << "no effect kind starts with \"" << k << "\"";
    }
    std::vector<std::string> out;
    for (const auto& e : effects())
        if (want[static_cast<std::size_t>(e.kind)]) out.push_back(format_line(e));
    return out;
}

namespace {
// An empty `kind` equals no effect's kind, so after a failed name lookup nothing matches. An empty
// `key` compares kind and target alone.
bool matches(const Effect& e, std::optional<EffectKind> kind, std::string_view target, std::string_view key, const Value& value) {
    if (e.kind != kind || e.target != target) return false;
    if (key.empty()) return true;
    const std::optional<Value> v = e.get(key);
    if (!v) return false;
    // The tolerance lets a payload computed in float match a double literal: 0.1f is about
    // 0.1000000015, which differs from 0.1 by far less than 1e-4.
    if (v->is_number() && value.is_number()) return std::fabs(v->as_number() - value.as_number()) < 1e-4;
    return *v == value;
}
}  // namespace

bool SceneTest::has(double time, std::string_view kind, std::string_view target, std::string_view key, const Value& value) const {
    // Looked up once before the loop, so a misspelt kind reports one failure and not one per
    // effect.
    const std::optional<EffectKind> k = kind_named(kind);
    for (const auto& e : effects())
        if (std::fabs(e.time - time) < 1.0 / 240 && matches(e, k, target, key, value)) return true;
    return false;
}

std::vector<double> SceneTest::times(std::string_view kind, std::string_view target, std::string_view key, const Value& value) const {
    const std::optional<EffectKind> k = kind_named(kind);
    std::vector<double> out;
    for (const auto& e : effects())
        if (matches(e, k, target, key, value)) out.push_back(std::round(e.time * 1000) / 1000);
    return out;
}

std::vector<std::string> SceneTest::log_lines(std::string_view level) const {
    std::vector<std::string> out;
    for (const auto& e : effects())
        if (is_log(e.kind) && (level.empty() || e.text("level") == level)) out.push_back(e.text("message"));
    return out;
}

std::vector<std::string> SceneTest::log_lines_except(std::string_view level, std::string_view path) const {
    std::vector<std::string> out;
    for (const auto& e : effects()) {
        if (!is_log(e.kind) || (!level.empty() && e.text("level") != level)) continue;
        // The slash check keeps siblings apart: for path "Ads", both "Ads" and "Ads/Banner" are
        // under it, but "AdsPanel" is not.
        const bool under = e.target == path || (e.target.size() > path.size() && e.target.compare(0, path.size(), path) == 0 &&
                                                e.target[path.size()] == '/');
        if (!under) out.push_back(e.text("message"));
    }
    return out;
}

std::string source_file(const std::string& relative) {
    // The environment variable wins over the compiled-in directory, and the current directory is
    // the last resort.
    const char* dir = std::getenv("TOYSIM_SOURCE_DIR");
#ifdef TOYSIM_SOURCE_DIR
    if (!dir) dir = TOYSIM_SOURCE_DIR;
#endif
    return std::string(dir ? dir : ".") + "/" + relative;
}

// A file that cannot be opened gives an empty string and no failure here.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {
bool is_element(const std::string& kind) {
    for (const char* k : {"Image", "Button", "Text", "Slider", "AnimationPlayer", "SoundSource", "ParticleEmitter",
                          "LightningEffect", "SpriteRenderer", "PostProcessVolume"})
        if (kind == k) return true;
    return false;
}
}  // namespace

void SceneTest::stand_ins(Component& c, const std::string& base, const std::map<std::string, std::string>& components) {
    SceneResolver r(*scene);
    for (const auto& f : c.type().fields) {
        // Base and field name are joined without a separator, so `base` has to bring its own
        // slash: "Canvas/" and "led" give "Canvas/led".
        const std::string path = base + f.name;
        if (auto it = components.find(f.kind); it != components.end()) {
            f.assign(c, it->second, r);
        } else if (f.kind == "object") {
            obj(path);
            f.assign(c, path, r);
        } else if (f.kind == "sprite") {
            // An asset that already has this name is reused, so two fields of the same name share
            // one.
            if (!scene->find_asset(f.name)) asset<Sprite>(f.name);
            f.assign(c, f.name, r);
        } else if (f.kind == "clip") {
            if (!scene->find_asset(f.name)) clip(f.name);
            f.assign(c, f.name, r);
        } else if (const ComponentType* element = is_element(f.kind) ? ComponentRegistry::find(f.kind) : nullptr) {
            Object& o = obj(path);
            if (f.kind == "Button" && !o.find_component<Image>()) o.add_component<Image>();
            Component& made = o.add_component(*element);
            if (auto* sound = dynamic_cast<SoundSource*>(&made)) {
                Asset* a = scene->find_asset(f.name);
                sound->clip.reset(a ? dynamic_cast<Clip*>(a) : &clip(f.name));
            }
            f.assign(c, path, r);
        }
    }
}

// The set merges repeated calls. A non-text argument is not written, so calls that differ only in
// a number become one entry.
std::set<std::string> SceneTest::wired_controls() const {
    std::set<std::string> wired;
    engine.for_each_loaded_object([&](Object& o) {
        if (auto* b = o.find_component<Button>())
            for (const auto& c : b->onClick.calls())
                wired.insert(std::string(c.target->type_name()) + "." + c.operation->name +
                             (c.argument.is_string() ? " " + c.argument.as_string() : ""));
    });
    return wired;
}

std::vector<std::int64_t> SceneTest::frames_of(std::string_view kind, std::string_view target, std::string_view key,
                                               const Value& value) const {
    const std::optional<EffectKind> k = kind_named(kind);
    std::vector<std::int64_t> out;
    for (const auto& e : effects())
        if (e.kind == k && e.target == target && (key.empty() || (e.get(key) && *e.get(key) == value))) out.push_back(e.frame);
    return out;
}

std::vector<std::string> SceneTest::timeline(const std::vector<std::string>& prefixes, double from, double to) const {
    std::vector<std::string> out;
    for (const auto& e : effects()) {
        // The slack keeps effects on either boundary despite rounding: 8.2499999 still counts when
        // `from` is 8.25.
        if (e.time < from - 1e-6 || e.time > to + 1e-6 || e.kind == EffectKind::LogWarn) continue;
        std::string target = e.target;
        for (const auto& p : prefixes)
            if (target.rfind(p, 0) == 0) {
                target = target.substr(p.size());
                // Only one prefix is removed, so a longer prefix must be listed before a shorter
                // one that it starts with.
                break;
            }
        char t[32];
        std::snprintf(t, sizeof t, "%.3f", e.time);
        std::string line = std::string(t) + " " + std::string(name(e.kind)) + " " + target;
        for (const auto& [k, v] : e.values()) {
            // The clip is compared with the shortened target: with prefix "Canvas/", clip "Beep"
            // played by "Canvas/Beep" is left out.
            if (k == "level" || (k == "clip" && is_sound(e.kind) && v == Value(target))) continue;
            line += " " + (v.is_string() ? v.as_string() : v.to_json());
        }
        out.push_back(line);
    }
    return out;
}

}  // namespace ts::testing
