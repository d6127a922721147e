/*
 * Draws an index for SoundOn and plays that source; an empty list ends the call before the draw.
 */
#include "ui/RandomSoundPlayer.h"

#include "platform/engine.h"

void RandomSoundPlayer::bind(ts::Binder<RandomSoundPlayer>& b) {
    TS_FIELD(b, SoundOn);
    TS_OPERATION(b, PlayRandomSound);
}
TS_REGISTER_COMPONENT(RandomSoundPlayer)

void RandomSoundPlayer::PlayRandomSound() {
    if (SoundOn.empty()) return;
    SoundOn[engine().random().range(SoundOn.count())]->play();
}
