#pragma once
// Wires its button to reload the active scene.
#include "platform/button.h"

class SceneLoader : public ts::Component {
    TS_COMPONENT(SceneLoader)
public:
    ts::Ref<ts::Button> LoadSceneButton;

    void ReloadCurrentScene();
    void on_start() override;
};
