#pragma once
// The scene's post-processing settings. Its profile may hold a bloom effect, which can
// be switched on and off as a whole; its look is authored in the scene.
#include "platform/binder.h"

namespace ts {

class PostProcessVolume;

// A found bloom effect; empty when the profile has none or the volume is gone.
class BloomEffect {
public:
    BloomEffect() = default;
    explicit BloomEffect(PostProcessVolume& v);
    explicit operator bool() const { return volume_ && handle_.alive(); }
    void set_active(bool on) const;
    bool active() const;

private:
    PostProcessVolume* volume_ = nullptr;
    WeakHandle handle_;
};

class PostProcessVolume : public Component {
    TS_COMPONENT(PostProcessVolume)
public:
    bool hasBloom = true;      // whether the profile holds a bloom effect
    bool bloomActive = false;  // authored state

    // The bloom effect of the profile, or an empty one.
    BloomEffect find_bloom() { return hasBloom ? BloomEffect(*this) : BloomEffect(); }
};

}  // namespace ts
