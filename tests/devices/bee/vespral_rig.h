#pragma once
// A bee gadget scene built in code: the hub on Canvas/Orva, the controller on
// Canvas/Vespral, and one stand-in object per reference field, named after the field
// (sound sources play a clip of the same name). Fields are assigned through the
// binding table, so a misspelt scene name shows up here. The parts start as a scene
// author would leave them: the wrist wing, string, lightning, steady LEDs and the
// rivals' extra button hidden, the cast-off and finisher controls disabled.
#include <cstdio>
#include <string>
#include <vector>

#include "devices/bee/VespralPellixController.h"
#include "platform/image.h"
#include "platform/text.h"
#include "support/scene_fixture.h"

namespace bee_test {

using Lines = std::vector<std::string>;

using ts::testing::SceneResolver;

class VespralRig : public ts::testing::SceneTest {
protected:
    VespralRig() {
        hub = &add<OrvaSystem>("Canvas/Orva");
        hub->globalVolume.reset(&add<ts::PostProcessVolume>("Global Volume"));
        ctrl = &add<VespralPellixController>("Canvas/Vespral");
        stand_ins(*hub, "Canvas/Orva/");
        stand_ins(*ctrl, "Canvas/Vespral/");
        auto& boom = add<ts::ParticleEmitter>("Canvas/Orva/VormExplosion");
        hub->VormExplosionParticle = ts::List<ts::Ref<ts::ParticleEmitter>>({ts::Ref<ts::ParticleEmitter>(&boom)});
        hub->VormExplosionChances = ts::List<float>({1.0f});
        // The wrist wing is the transformation control: a button and an image on its player.
        add<ts::Image>("Canvas/Vespral/VespralWing");
        add<ts::Button>("Canvas/Vespral/VespralWing");
        for (const char* o : {"VespralPellixAnim", "VespralWing", "VespralString", "CastOffLightingHeader",
                              "FrontLighting", "BackLighting", "FirstLighting", "SubLighting", "VespralPellixEyesLight2",
                              "VespralPellixButtonLight2", "TorvanicPellixEyesLight2", "TorvanicPellixButtonLight2",
                              "MaximumPelgrinPowerButton"})
            hidden(std::string("Canvas/Vespral/") + o);
        for (const char* o : {"LoopHeader", "WormPanel", "KillCountPanel", "ClockUpButton", "PunchButton"})
            hidden(std::string("Canvas/Orva/") + o);
        ctrl->CastOffButton->enabled = false;
        ctrl->PelgrinStringButton->enabled = false;
        ctrl->PelgrinStringButton->image().catches_touches = false;
    }

    void stand_ins(ts::Component& c, const std::string& base) {
        SceneTest::stand_ins(c, base, {{"OrvaSystem", "Canvas/Orva"}, {"PostProcessVolume", "Global Volume"}});
    }

    // Queues operations of the controller at the given times (later than any frame run
    // so far), then plays on to `until`. The scene starts with the first call.
    void play(std::vector<std::pair<double, const char*>> inputs, double until) {
        if (!started_) start();
        started_ = true;
        for (const auto& [at, op] : inputs) call_at(at, *ctrl, op);
        run_until(until);
    }

    // Effects from `from` to `to`, one line each: "0.300 anim VespralPellixStrapLight The Vespral Henshin Light".
    // Targets lose their Canvas/Vespral/ or Canvas/Orva/ prefix; a sound's clip is left
    // out when it is named after its source. Warnings are left out (the stand-in players
    // declare no states), and so is the hub's start-up message.
    Lines timeline(double from = 0, double to = 1e9) const {
        Lines out;
        for (auto& line : SceneTest::timeline({"Canvas/Vespral/", "Canvas/Orva/"}, from, to))
            if (line.find(" log.info ") == std::string::npos) out.push_back(std::move(line));
        return out;
    }

    // Frames of the effects of this kind on this (short) target.
    std::vector<std::int64_t> frames_of(std::string_view kind, const std::string& target) const {
        const auto k = ts::testing::kind_named(kind);
        std::vector<std::int64_t> out;
        for (const auto& e : effects())
            if (e.kind == k &&
                (e.target == "Canvas/Vespral/" + target || e.target == "Canvas/Orva/" + target || e.target == target))
                out.push_back(e.frame);
        return out;
    }

    OrvaSystem* hub;
    VespralPellixController* ctrl;
    bool started_ = false;
};

}  // namespace bee_test
