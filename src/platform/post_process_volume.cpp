/*
 * Switches a volume's bloom through a handle that tracks whether the volume still exists, and
 * records each switch.
 */
#include "platform/post_process_volume.h"

#include "platform/engine.h"

namespace ts {

void PostProcessVolume::bind(Binder<PostProcessVolume>& b) {
    TS_FIELD(b, hasBloom);
    TS_FIELD(b, bloomActive);
}
TS_REGISTER_COMPONENT(PostProcessVolume)

BloomEffect::BloomEffect(PostProcessVolume& v) : volume_(&v), handle_(v.handle()) {}

void BloomEffect::set_active(bool on) const {
    // Must come before volume_ is touched, which may be null or point to a destroyed volume.
    if (!*this) return;
    volume_->bloomActive = on;
    volume_->engine().record<EffectKind::Bloom>(volume_->object(), on);
}

bool BloomEffect::active() const { return *this && volume_->bloomActive; }

}  // namespace ts
