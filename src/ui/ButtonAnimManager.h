#pragma once
#include "platform/animation_player.h"
#include "platform/binder.h"
#include "platform/sound_source.h"

// A two-state button: each click plays one animation state and its sound and stops the
// other sound, alternately.
class ButtonAnimManager : public ts::Component {
    TS_COMPONENT(ButtonAnimManager)
public:
    ts::Ref<ts::AnimationPlayer> animator;
    std::string animation1;
    std::string animation2;
    ts::Ref<ts::SoundSource> Sound1;
    ts::Ref<ts::SoundSource> Sound2;
    bool isFirstAnimation = true;  // the next click plays animation1

    void OnButtonClick();
    void PlayAnimation(std::string animationName);
};
