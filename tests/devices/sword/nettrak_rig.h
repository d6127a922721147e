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

using ts::testing::SceneResolver;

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
        SceneTest::stand_ins(c, base, {{"OrvaSystem", "Canvas/Orva"}, {"NettrakPellixController", "Canvas/Nettrak"}});
    }

    // Effects from `from` to `to`, one line each: "8.250 show CastOffLightingHeader".
    // Targets lose their Canvas/Nettrak/ or Canvas/Orva/ prefix; a sound's clip is left out
    // when it is named after its source; logs show their message only. Warnings are left
    // out: the stand-in players declare no states.
    std::vector<std::string> timeline(double from = 0, double to = 1e9) const {
        return SceneTest::timeline({"Canvas/Nettrak/", "Canvas/Orva/"}, from, to);
    }

    OrvaSystem* hub;
    NettrakPellixController* ctrl;
};

}  // namespace sword_test
