#pragma once
// A Torvane gadget scene built in code: the hub on Canvas/Orva, the controller on
// Canvas/Torvane, and one stand-in object per reference field, named after the field
// (sound sources play a clip of the same name). Fields are assigned through the
// binding table, so a misspelt scene name shows up here.
#include <cstdio>
#include <string>
#include <vector>

#include "devices/beetle/TorvanePellixController.h"
#include "platform/image.h"
#include "support/scene_fixture.h"

namespace beetle_test {

class SceneResolver : public ts::Resolver {
public:
    explicit SceneResolver(ts::Scene& s) : scene_(s) {}
    ts::Object* object(std::string_view path) override { return scene_.find(path); }
    ts::Asset* asset(std::string_view name) override { return scene_.find_asset(name); }

private:
    ts::Scene& scene_;
};

class TorvaneRig : public ts::testing::SceneTest {
protected:
    TorvaneRig() {
        hub = &add<OrvaSystem>("Canvas/Orva");
        hub->globalVolume.reset(&add<ts::PostProcessVolume>("Global Volume"));
        ctrl = &add<TorvanePellixController>("Canvas/Torvane");
        stand_ins(*hub, "Canvas/Orva/");
        stand_ins(*ctrl, "Canvas/Torvane/");
        auto& boom = add<ts::ParticleEmitter>("Canvas/Orva/VormExplosion");
        hub->VormExplosionParticle = ts::List<ts::Ref<ts::ParticleEmitter>>({ts::Ref<ts::ParticleEmitter>(&boom)});
        hub->VormExplosionChances = ts::List<float>({1.0f});
        hub->Torvane = true;
        // The buttons as the controller expects them before the first input.
        ctrl->TorvaneHorn->enabled = false;
        ctrl->TorvaneOne->enabled = false;
        ctrl->TorvaneTwo->enabled = false;
        ctrl->TorvaneThree->enabled = false;
    }

    // Creates and assigns a stand-in for every reference field of `c` under `base`.
    void stand_ins(ts::Component& c, const std::string& base) {
        SceneResolver r(*scene);
        for (const auto& f : c.type().fields) {
            const std::string path = base + f.name;
            if (f.kind == "OrvaSystem") {
                f.assign(c, "Canvas/Orva", r);
            } else if (f.kind == "TorvanePellixController") {
                f.assign(c, "Canvas/Torvane", r);
            } else if (f.kind == "object") {
                obj(path);
                f.assign(c, path, r);
            } else if (f.kind == "AnimationPlayer") {
                add<ts::AnimationPlayer>(path);
                f.assign(c, path, r);
            } else if (f.kind == "SoundSource") {
                add<ts::SoundSource>(path).clip.reset(&clip(f.name));
                f.assign(c, path, r);
            } else if (f.kind == "Button") {
                add<ts::Image>(path);
                add<ts::Button>(path);
                f.assign(c, path, r);
            } else if (f.kind == "Image") {
                add<ts::Image>(path);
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

    // Effects from `from` to `to`, one line each: "0.300 anim TorvaneLEDLeft Torvane Henshin Light".
    // Targets lose their Canvas/Torvane/, Canvas/Orva/ or Canvas/Characters/ prefix; a
    // sound's clip is left out when it is named after its source; logs show their message
    // only. Warnings are left out: the stand-in players declare no states.
    std::vector<std::string> timeline(double from = 0, double to = 1e9) const {
        std::vector<std::string> out;
        for (const auto& e : effects()) {
            if (e.time < from - 1e-6 || e.time > to + 1e-6 || e.kind == "log.warn") continue;
            std::string target = e.target;
            for (const char* p : {"Canvas/Torvane/", "Canvas/Orva/", "Canvas/Characters/"})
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
    // Frame of the first effect of this kind on this (short) target at or after `from`.
    std::int64_t frame_of(std::string_view kind, const std::string& target, double from = 0) const {
        for (const auto& e : effects())
            if (e.time >= from - 1e-6 && e.kind == kind &&
                (e.target == "Canvas/Torvane/" + target || e.target == "Canvas/Orva/" + target || e.target == target))
                return e.frame;
        return -1;
    }

    OrvaSystem* hub;
    TorvanePellixController* ctrl;
};

}  // namespace beetle_test
