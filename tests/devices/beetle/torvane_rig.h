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

using ts::testing::SceneResolver;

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

    void stand_ins(ts::Component& c, const std::string& base) {
        SceneTest::stand_ins(c, base, {{"OrvaSystem", "Canvas/Orva"}, {"TorvanePellixController", "Canvas/Torvane"},
                                       {"PostProcessVolume", "Global Volume"}});
    }

    // Effects from `from` to `to`, one line each: "0.300 anim TorvaneLEDLeft Torvane Henshin Light".
    // Targets lose their Canvas/Torvane/, Canvas/Orva/ or Canvas/Characters/ prefix; a
    // sound's clip is left out when it is named after its source; logs show their message
    // only. Warnings are left out: the stand-in players declare no states.
    std::vector<std::string> timeline(double from = 0, double to = 1e9) const {
        return SceneTest::timeline({"Canvas/Torvane/", "Canvas/Orva/", "Canvas/Characters/"}, from, to);
    }
    // Frame of the first effect of this kind on this (short) target at or after `from`.
    std::int64_t frame_of(std::string_view kind, const std::string& target, double from = 0) const {
        const auto k = ts::testing::kind_named(kind);
        for (const auto& e : effects())
            if (e.time >= from - 1e-6 && e.kind == k &&
                (e.target == "Canvas/Torvane/" + target || e.target == "Canvas/Orva/" + target || e.target == target))
                return e.frame;
        return -1;
    }

    OrvaSystem* hub;
    TorvanePellixController* ctrl;
};

}  // namespace beetle_test
