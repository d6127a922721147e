/*
 * Alternates between two animations with a flag that each click reads and flips. PlayAnimation
 * plays a state by name and leaves the flag and the sounds alone, so the next click continues the
 * alternation unchanged.
 */
#include "ui/ButtonAnimManager.h"

void ButtonAnimManager::bind(ts::Binder<ButtonAnimManager>& b) {
    b.field("animator", &ButtonAnimManager::animator);
    b.field("animation1", &ButtonAnimManager::animation1);
    b.field("animation2", &ButtonAnimManager::animation2);
    b.field("Sound1", &ButtonAnimManager::Sound1);
    b.field("Sound2", &ButtonAnimManager::Sound2);
    b.field("isFirstAnimation", &ButtonAnimManager::isFirstAnimation);
    b.operation("OnButtonClick", &ButtonAnimManager::OnButtonClick);
    b.operation("PlayAnimation", &ButtonAnimManager::PlayAnimation);
}
TS_REGISTER_COMPONENT(ButtonAnimManager)

void ButtonAnimManager::OnButtonClick() {
    // The flag is a bound field, so a scene that sets it to false makes animation2 come first.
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
