/*
 * Each click tests one flag, plays the animation and sound of that state, and flips the flag for
 * the next click; PlayAnimation plays a state by name and leaves the flag alone.
 */
#include "ui/ButtonAnimManager.h"

void ButtonAnimManager::bind(ts::Binder<ButtonAnimManager>& b) {
    TS_FIELD(b, animator);
    TS_FIELD(b, animation1);
    TS_FIELD(b, animation2);
    TS_FIELD(b, Sound1);
    TS_FIELD(b, Sound2);
    // A scene that sets this to false makes animation2 the first to play.
    TS_FIELD(b, isFirstAnimation);
    TS_OPERATION(b, OnButtonClick);
    TS_OPERATION(b, PlayAnimation);
}
TS_REGISTER_COMPONENT(ButtonAnimManager)

void ButtonAnimManager::OnButtonClick() {
    if (isFirstAnimation) {
        animator->play(animation1);
        isFirstAnimation = false;
        Sound1->play();
        Sound2->stop();
    } else {
        animator->play(animation2);
        isFirstAnimation = true;
        Sound2->play();
        Sound1->stop();
    }
}

void ButtonAnimManager::PlayAnimation(std::string animationName) { animator->play(animationName); }
