#pragma once
// A Nettrak gadget scene built in code: the hub on Canvas/Orva, the sword controller on
// Canvas/Nettrak, each holding the other, and one stand-in object per reference field,
// named after the field (sound sources play a clip of the same name). Fields are
// assigned through the binding table, so a misspelt scene name shows up here.
#include <cstdio>
#include <string>
#include <vector>

#include "devices/sword/NettrakPellixController.h"
#include "platform/image.h"
#include "support/scene_fixture.h"

namespace sword_test {

class SceneResolver : public ts::Resolver {
public:
    explicit SceneResolver(ts::Scene& s) : scene_(s) {}
    ts::Object* object(std::string_view path) override { return scene_.find(path); }
    ts::Asset* asset(std::string_view name) override { return scene_.find_asset(name); }

private:
    ts::Scene& scene_;
};

class NettrakRig : public ts::testing::SceneTest {
protected:
    NettrakRig() {
        hub = &add<OrvaSystem>("Canvas/Orva");
        ctrl = &add<NettrakPellixController>("Canvas/Nettrak");
        stand_ins(*hub, "Canvas/Orva/");
        stand_ins(*ctrl, "Canvas/Nettrak/");
        auto& boom = add<ts::ParticleEmitter>("Canvas/Orva/VormExplosion");
        hub->VormExplosionParticle = ts::List<ts::Ref<ts::ParticleEmitter>>({ts::Ref<ts::ParticleEmitter>(&boom)});
        hub->VormExplosionChances = ts::List<float>({1.0f});
        hub->Nettrak = true;
    }

    void stand_ins(ts::Component& c, const std::string& base) {
        SceneResolver r(*scene);
        for (const auto& f : c.type().fields) {
            const std::string path = base + f.name;
            if (f.kind == "OrvaSystem") {
                f.assign(c, "Canvas/Orva", r);
            } else if (f.kind == "NettrakPellixController") {
                f.assign(c, "Canvas/Nettrak", r);
            } else if (f.kind == "object") {
                obj(path);
                f.assign(c, path, r);
            } else if (f.kind == "AnimationPlayer" || f.kind == "SoundSource" || f.kind == "Button" ||
                       f.kind == "ParticleEmitter" || f.kind == "Text" || f.kind == "PostProcessVolume") {
                if (f.kind == "AnimationPlayer") add<ts::AnimationPlayer>(path);
                if (f.kind == "SoundSource") add<ts::SoundSource>(path).clip.reset(&clip(f.name));
                if (f.kind == "Button") {
                    add<ts::Image>(path);
                    add<ts::Button>(path);
                }
                if (f.kind == "ParticleEmitter") add<ts::ParticleEmitter>(path);
                if (f.kind == "Text") add<ts::Text>(path);
                if (f.kind == "PostProcessVolume") add<ts::PostProcessVolume>(path);
                f.assign(c, path, r);
            } else if (f.kind == "sprite") {
                asset<ts::Sprite>(f.name);
                f.assign(c, f.name, r);
            } else if (f.kind == "clip") {
                clip(f.name);
                f.assign(c, f.name, r);
            }
        }
    }

    // Effects from `from` to `to`, one line each: "8.250 show CastOffLightingHeader".
    // Targets lose their Canvas/Nettrak/ or Canvas/Orva/ prefix; a sound's clip is left out
    // when it is named after its source; logs show their message only. Warnings are left
    // out: the stand-in players declare no states.
    std::vector<std::string> timeline(double from = 0, double to = 1e9) const {
        std::vector<std::string> out;
        for (const auto& e : effects()) {
            if (e.time < from - 1e-6 || e.time > to + 1e-6 || e.kind == "log.warn") continue;
            std::string target = e.target;
            for (const char* p : {"Canvas/Nettrak/", "Canvas/Orva/"})
                if (target.rfind(p, 0) == 0) target = target.substr(std::string(p).size());
            char t[32];
            std::snprintf(t, sizeof t, "%.3f", e.time);
            std::string line = std::string(t) + " " + e.kind + " " + target;
            for (const auto& [k, v] : e.payload) {
                if (k == "level" || (k == "clip" && e.kind.rfind("sound.", 0) == 0 && v == ts::Value(target))) continue;
                line += " " + (v.is_string() ? v.as_string() : v.to_json());
            }
            out.push_back(line);
        }
        return out;
    }

    OrvaSystem* hub;
    NettrakPellixController* ctrl;
};

}  // namespace sword_test
