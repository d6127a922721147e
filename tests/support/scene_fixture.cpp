#include "support/scene_fixture.h"

#include <cmath>
#include <cstdio>

namespace ts::testing {

std::string format_line(const Effect& e) {
    char t[32];
    std::snprintf(t, sizeof t, "%.3f", e.time);
    std::string s = std::string(t) + " " + e.kind + " " + e.target;
    for (const auto& [k, v] : e.payload) s += " " + k + "=" + (v.is_string() ? v.as_string() : v.to_json());
    return s;
}

std::vector<std::string> SceneTest::lines(std::vector<std::string> kinds) const {
    std::vector<std::string> out;
    for (const auto& e : effects()) {
        bool want = kinds.empty() ? e.kind.rfind("log.", 0) != 0 : false;
        for (const auto& k : kinds)
            if (k.back() == '.' ? e.kind.rfind(k, 0) == 0 : e.kind == k) want = true;
        if (want) out.push_back(format_line(e));
    }
    return out;
}

namespace {
bool matches(const Effect& e, std::string_view kind, std::string_view target, std::string_view key, const Value& value) {
    if (e.kind != kind || e.target != target) return false;
    if (key.empty()) return true;
    const Value* v = e.get(key);
    if (!v) return false;
    if (v->is_number() && value.is_number()) return std::fabs(v->as_number() - value.as_number()) < 1e-4;
    return *v == value;
}
}  // namespace

bool SceneTest::has(double time, std::string_view kind, std::string_view target, std::string_view key, const Value& value) const {
    for (const auto& e : effects())
        if (std::fabs(e.time - time) < 1.0 / 240 && matches(e, kind, target, key, value)) return true;
    return false;
}

std::vector<double> SceneTest::times(std::string_view kind, std::string_view target, std::string_view key, const Value& value) const {
    std::vector<double> out;
    for (const auto& e : effects())
        if (matches(e, kind, target, key, value)) out.push_back(std::round(e.time * 1000) / 1000);
    return out;
}

std::vector<std::string> SceneTest::log_lines(std::string_view level) const {
    std::vector<std::string> out;
    for (const auto& e : effects())
        if (e.kind.rfind("log.", 0) == 0 && (level.empty() || e.text("level") == level)) out.push_back(e.text("message"));
    return out;
}

std::vector<std::string> SceneTest::log_lines_except(std::string_view level, std::string_view path) const {
    std::vector<std::string> out;
    for (const auto& e : effects()) {
        if (e.kind.rfind("log.", 0) != 0 || (!level.empty() && e.text("level") != level)) continue;
        const bool under = e.target == path || (e.target.size() > path.size() && e.target.compare(0, path.size(), path) == 0 &&
                                                e.target[path.size()] == '/');
        if (!under) out.push_back(e.text("message"));
    }
    return out;
}

}  // namespace ts::testing
